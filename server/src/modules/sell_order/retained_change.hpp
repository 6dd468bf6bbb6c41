#pragma once
// Kept excess cash (extraInfo.retainedChange): money a customer handed over
// beyond what a sale asks for, kept by the shop as the customer's credit or
// used to pay the customer's old debts instead of giving change. The
// validations build the pending record, the booking writes it (receipt,
// pay-book entries, money sources, shop counters, contact totals), the
// reversal undoes it when the order is cleanly cancelled. Everything runs on
// the caller's connection, under its lock and inside its transaction,
// returns the first error without undoing earlier writes and raises no event.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"
#include "store/db.hpp"

namespace mirel {

// Passes when extraInfo is no object, holds no truthy retainedChange, or that
// record's status is exactly "complete" or "canceled". Any other truthy
// record (pending, without a status, or no object at all) is refused with
// INVALID_DATA: the booking must be reconciled first. Reads only the order.
Status ensure_no_pending_retained_change(const Json& order);

// A copy of extraInfo.retainedChange when both are objects, else {}.
Json read_retained_change(const Json& order);

// Merges `patch` into the order's record and stores the whole extraInfo; on
// success the order object's extraInfo is the stored one.
Status save_retained_change(DbConn& conn, Json& order, const Json& patch);

// A payment that carries an excess: the pending record when the money handed
// over (moneyFromCustomer) exceeds netAmount, none when it does not, or
// INVALID_DATA with the reason (unsound amounts, not a counter sale with a
// customer, payment not equal to what is due, unknown money source).
// `order_ref` is the request's clientRequestId (new sale) or the orderId.
Result<std::optional<Json>> validate_excess_payment(const Json& body, std::optional<std::string_view> order_ref,
                                                    const Json& shop);

// The same for an existing deliver-later order paid ("payment") or completed
// ("completion") with an excess: checks its state, returns, related debts and
// earlier receipts, then answers the completed pending record; no excess is
// an error here. Reads only.
Result<Json> validate_keep_excess_as_debt(DbConn& conn, const Json& order, const Json& body, const Json& shop,
                                          std::string_view action, const Json& time, std::string_view employee_id);

// Which old debts the excess pays, oldest first.
struct DebtPaymentPlan {
  Json mapAmount = Json::object();    // payBookId -> amount
  Json mapPayBooks = Json::object();  // payBookId -> PayBooks row
  double debtPaymentAmount = 0;
  double remainingAmount = 0;  // the change handed back
};

// Works out the old-debt payment of a pending record and checks it against
// the amount the cashier confirmed (`expected_amount`, the request's
// expectedDebtPaymentAmount; null when absent). Reads only.
Result<DebtPaymentPlan> check_expected_debt_payment(DbConn& conn, const Json& order, const Json& pending,
                                                    const Json& expected_amount);

// Books a pending record of the stored order. `order_pay_id` names the
// payment just written (payment and status roads); none at creation. The
// order object's extraInfo and Contact (new debt totals) are updated.
Status apply_retained_change(DbConn& conn, Json& order, const Json& contact, const Json& shop,
                             std::optional<std::string_view> order_pay_id, const DebtPaymentPlan& plan);

// What the reversal of a booked record needs, read once.
struct RetainedChangeReversalPlan {
  std::optional<Json> debtPayment;  // the type 22 entry, when old debts were paid
  std::vector<Json> paidDebts;
  Json paidDebtsById = Json::object();
  Json orderPaysToCancel = Json::object();
};

// Checks that every entry the booking wrote is still as it left it. Refuses
// INVALID_DATA with the reason. Reads only.
Result<RetainedChangeReversalPlan> check_retained_change_reversal(DbConn& conn, const Json& order);

// Checks, then undoes the booking (debts reopened, entries retired, receipts
// and their money removed, counters back, the order's payments deleted).
// Leaves the record "canceling" in the order object; answers the contact's
// new totals.
Result<ContactDebtTotals> reverse_retained_change(DbConn& conn, Json& order, std::string_view employee_id);

// The order's CashBooks rows ("Sell_Order").
Result<std::vector<Json>> select_sell_order_cash_books(DbConn& conn, const Json& order);

}  // namespace mirel
