/*
 * Turns signed money movements into balance changes and matching shift lines, and derives the
 * movement that undoes a cash-book row.
 */
#include "modules/money/order_books.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "modules/money/money_sources.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status record_money_source_movements(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                     std::span<const MoneySourceMovement> movements, std::string_view action) {
  if (movements.empty()) return {};
  // One sum per movement, unmerged: the core applies them in turn, so two
  // movements of one source reach its balance one after the other.
  std::vector<SourceSum> sums;
  // Built in step with sums, but keeps the source id in its own JSON form: a number 3 is key "3"
  // in sums and stays 3 in the shift line.
  std::vector<ShiftLineDraft> lines;
  for (const MoneySourceMovement& move : movements) {
    std::optional<std::string> key = format_json_scalar(move.typeOfMoneyId);
    if (!key || !std::isfinite(move.amount)) return fail(make_invalid_data_error(kBadMovementMessage));
    sums.push_back(SourceSum{std::move(*key), move.amount});
    lines.push_back(ShiftLineDraft{move.typeOfMoneyId, make_json_number(move.amount)});
  }
  // Balances go first, so a missing shop row ends the call before a shift line is written.
  auto written = add_to_source_balances(conn, shop_id, sums);
  if (!written) return fail(written.error());
  if (!*written) return fail(ApiError::not_auth());
  return record_shift_lines(conn, shop_id, employee_id, action, lines);
}

// A receipt of 500 gives -500; a row of another type with 500 gives +500.
MoneySourceMovement cash_book_reversal_amount(const Json& cash_book) {
  const double amount = number_field(cash_book, "amount");
  const bool receipt = integer_field(cash_book, "type") == kCashReceipt;
  return MoneySourceMovement{field_or_null(cash_book, "typeOfMoneyId"), receipt ? -amount : amount};
}

}  // namespace mirel
