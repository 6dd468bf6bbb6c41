#pragma once
// The money-source moves of cash-book entries: every receipt or payment
// written, changed or deleted moves the shop's balance of its source and
// leaves one ShiftLines row per change in the acting employee's open shift.
// Runs under the caller's lock and transaction (inside the money step's
// savepoint when a listener step calls it).
#include <optional>
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// One signed change of one money source.
struct SourceChange {
  double amount = 0;   // positive adds to the balance; must be finite
  Json typeOfMoneyId;  // must be a non-empty string
};

// Applies one or more changes: refuses the whole list with INVALID_DATA
// "Nguồn tiền hoặc số tiền không hợp lệ." before anything is read when a
// source is not a non-empty string or an amount is NaN or infinite; sums the
// changes per source into the shop's mapSourceMoney (a missing Shops row
// leaves the balances alone and is no error); then, for a non-empty
// employee with an open shift, writes one shift line per change (its own
// amount, as a float). Store errors are returned where they happen; writes
// already done stay for the caller's savepoint to decide.
Status change_source_money(DbConn& conn, std::span<const SourceChange> changes, std::string_view shop_id,
                           std::string_view employee_id, std::string_view action);

// +1 when the row's type (read_json_f64, cut toward zero) is 1, else -1.
double cash_book_sign(const Json& row);

// The three wrappers of the cash-book writers and handlers. They never fail:
// a refused or failed change is written to standard error as
// "{context}: {error}" (log_source_money_error) and the caller goes on.
// Create moves amount x sign (no row: nothing); delete moves it back.
void apply_cash_book_create_to_sources(DbConn& conn, const std::optional<Json>& row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action);
void apply_cash_book_delete_to_sources(DbConn& conn, const Json& row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action);
// The old row's sign decides. Same source (loosely equal ids): nothing when
// the amounts are loosely equal too, else one change of sign x (new - old);
// another source: the old amount back out of the old source, then the new
// amount into the new one.
void apply_cash_book_update_to_sources(DbConn& conn, const Json& old_row, const Json& new_row, std::string_view shop_id,
                                       std::string_view employee_id, std::string_view action);

// Writes a failed result as "{context}: {error text}" to standard error.
void log_source_money_error(std::string_view context, const Status& result);

}  // namespace mirel
