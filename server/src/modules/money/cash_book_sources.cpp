/*
 * Keeps money-source balances and shift lines in step with cash-book entries. The create, delete
 * and update wrappers turn rows into signed changes and hand them to one shared function, which
 * checks them, updates the balances and then records the shift lines. That function returns its
 * errors, whereas the wrappers log them and let the caller continue.
 */
#include "modules/money/cash_book_sources.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "modules/money/money_sources.hpp"
#include "modules/money/money_step.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status change_source_money(DbConn& conn, std::span<const SourceChange> changes, std::string_view shop_id,
                           std::string_view employee_id, std::string_view action) {
  std::vector<SourceSum> sums;
  // The whole list is checked before the first write, so one bad change keeps the good ones from
  // being applied too.
  for (const SourceChange& change : changes) {
    const Json& source = change.typeOfMoneyId;
    if (!source.is_string() || source.get_ref<const std::string&>().empty() || !std::isfinite(change.amount))
      return fail(make_invalid_data_error("Nguồn tiền hoặc số tiền không hợp lệ."));
    // Changes of +100 and -30 on one source reach the balance as a single sum of 70, yet leave two
    // shift lines with their own amounts.
    add_source_sum(sums, source.get<std::string>(), change.amount);
  }
  auto balances = add_to_source_balances(conn, shop_id, sums);
  if (!balances) return fail(balances.error());
  std::vector<ShiftLineDraft> lines;
  lines.reserve(changes.size());
  for (const SourceChange& change : changes) lines.push_back(ShiftLineDraft{change.typeOfMoneyId, Json(change.amount)});
  return record_shift_lines(conn, shop_id, employee_id, action, lines);
}

// Any type other than 1 counts as a payment, so a receipt of 200 gives +200 and a payment of 200
// gives -200.
double cash_book_sign(const Json& row) { return integer_field(row, "type") == kCashReceipt ? 1.0 : -1.0; }

void log_source_money_error(std::string_view context, const Status& result) {
  if (result) return;
  write_money_log_line(fmt::format("{}: {}", context, result.error().text()));
}

namespace {

// The direction is 1 for a new row and -1 for a deleted one. A payment of 200 takes 200 out when
// created, and -1 x -1 puts 200 back when deleted.
void apply_signed_row(DbConn& conn, const Json& row, double direction, std::string_view shop_id,
                      std::string_view employee_id, std::string_view action, std::string_view context) {
  const SourceChange change{number_field(row, "amount") * cash_book_sign(row) * direction,
                            field_or_null(row, "typeOfMoneyId")};
  log_source_money_error(context, change_source_money(conn, {&change, 1}, shop_id, employee_id, action));
}

}  // namespace

void apply_cash_book_create_to_sources(DbConn& conn, const std::optional<Json>& row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action) {
  if (!row) return;
  apply_signed_row(conn, *row, 1.0, shop_id, employee_id, action, "changeValueSourceMoneyWhenCreateCashBook");
}

void apply_cash_book_delete_to_sources(DbConn& conn, const Json& row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action) {
  apply_signed_row(conn, row, -1.0, shop_id, employee_id, action, "changeValueSourceMoneyWhenDeleteCashBook");
}

void apply_cash_book_update_to_sources(DbConn& conn, const Json& old_row, const Json& new_row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action) {
  // Only the old row's type is read, so a type changed in the new row has no effect on the move.
  const double sign = cash_book_sign(old_row);
  const Json& old_source = field_or_null(old_row, "typeOfMoneyId");
  const Json& new_source = field_or_null(new_row, "typeOfMoneyId");
  const Json& old_amount = field_or_null(old_row, "amount");
  const Json& new_amount = field_or_null(new_row, "amount");
  std::vector<SourceChange> changes;
  if (json_values_loosely_equal(old_source, new_source)) {
    if (json_values_loosely_equal(old_amount, new_amount)) return;
    // Only the difference moves: a payment raised from 100 to 150 changes the source by -50.
    changes.push_back({sign * (read_json_f64(new_amount) - read_json_f64(old_amount)), old_source});
  } else {
    // A payment of 100 that becomes 150 on another source gives +100 to the old source and -150 to
    // the new one.
    changes.push_back({-sign * read_json_f64(old_amount), old_source});
    changes.push_back({sign * read_json_f64(new_amount), new_source});
  }
  // Both changes go in one call, so an unusable new source also stops the refund to the old one.
  log_source_money_error("changeValueSourceMoneyWhenUpdateCashBook",
                         change_source_money(conn, changes, shop_id, employee_id, action));
}

}  // namespace mirel
