#pragma once
// The shop's debt totals: six counters of the Shops row, moved only by
// adding deltas (one UPDATE each), once per event in its "Shop" money step.
// Buyer side = pay-book types 2, 22, 44 (what contacts owe the shop); seller
// side = 1, 11, 33 (what the shop owes contacts). Everything runs under the
// raising handler's lock and transaction; store errors are returned and the
// step's savepoint undoes the step's moves.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// Deltas of one move, in column order.
struct ShopDebtTotals {
  double debtFromBuyer = 0;
  double debtFromSeller = 0;
  double noDebtFromSeller = 0;
  double noDebtFromBuyer = 0;
  double totalNoDebtFromBuyer = 0;   // only with `with_totals`
  double totalNoDebtFromSeller = 0;  // only with `with_totals`
};

// One increment_columns on the Shops row of `shop_id` (null matches none);
// zero deltas still run the statement.
Status add_shop_debt_totals(DbConn& conn, const Json& shop_id, const ShopDebtTotals& deltas, bool with_totals);

// The open counts (noDebtFromBuyer, noDebtFromSeller) number the live debts
// with something left: a recount of them gives the same after every road.

// 1 when the entry has something left (its remain, its amount when it has
// no remain, above 0 to six decimals), else 0.
double open_debt_count(const Json& pay_book);

// A new debt counted in: type 2 adds its amount, one to the total count and
// open_debt_count to the open count of the buyer side, any other type the
// same to the seller side; the entry's own shop.
Status apply_pay_book_amount_to_shop_totals(DbConn& conn, const Json& pay_book);
// A debt taken out with what was left of it: type 1 takes its remain, one
// from the total count and open_debt_count from the open count of the seller
// side (a debt paid off left the open count with its last payment), type 2
// the same of the buyer side; any other type moves nothing (the statement
// still runs).
Status apply_pay_book_remain_to_shop_totals(DbConn& conn, const Json& pay_book);

// The debts a payment paid off: entries of `amounts` (debt id -> amount paid)
// whose debt in the payload's mapPayBooks has remain exactly 0 and whose
// amount is above 0. Anything but an object gives 0.
double count_debts_settled_by_payment(const Json& payload, const Json& amounts);

// Created rows counted in, then the payBook of every deleted removal and
// every closed summary taken out; the first error stops the walk.
Status apply_pay_book_change_to_shop_totals(DbConn& conn, const PayBookChanges& changes);

// ---- "Shop" steps, one per event (payload members as the raising handlers give them) ----
Status on_create_pay_book_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_update_pay_book_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_delete_pay_book_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_pay_order_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_cashback_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_pay_pay_book_v2_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_cancel_pay_data_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_clearing_debt_shop_totals(DbConn& conn, const Session& session, const Json& payload);
Status on_cancel_clearing_debt_shop_totals(DbConn& conn, const Session& session, const Json& payload);
// The document events: the event's collected pay-book changes.
Status on_pay_book_changes_shop_totals(DbConn& conn, const PayBookChanges& changes);

// Event -> "Shop" step, for the money listener.
std::span<const MoneyStep> shop_debt_steps();

}  // namespace mirel
