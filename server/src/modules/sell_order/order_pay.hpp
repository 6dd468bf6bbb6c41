#pragma once
// POST /orderPay/pay: one further payment on an open sale, a customer return
// or a purchase from a supplier. The order's moneyPay grows by the amount, an
// OrderPays row records it, the type of money joins the order's
// typeOfMoneyIds, and kPayOrder hands the payment to the books (the money
// listener writes the pay-book payment of the order's debt, the cash-book
// entry and the money source). Runs under the caller's lock and inside its
// transaction; every refusal leaves the database as it was once the caller
// rolls back.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "http/field_rules.hpp"
#include "store/db.hpp"

namespace mirel {

// The body rules (checked by the route before the lock): keepExcessAsDebt,
// expectedDebtPaymentAmount, moneyFromCustomer, orderId, employeeId (may be
// null), typeOfMoneyId, moneyPay, orderName, time (not in the future).
extern const std::span<const FieldRule> kOrderPayRules;

// Takes the payment described by the checked body. The order kinds
// ("Sell_Order", "Return_Order", "Import_Order"; any other is "validate"), in
// order of the refusals:
//   INVALID_DATA "Chỉ giữ tiền thừa khi thanh toán đơn bán." for
//   keepExcessAsDebt on a return or import;
//   "not auth" without a Shops row; NOT_EXIST_ORDER (also a "Return_Order"
//   that is no return); PAY_FOR_INVALID_ORDER_STATUS (sale 2, 4, 5; return 7;
//   import 1, 2); PAY_INVALID_VALUE (more than netAmount - moneyPay);
//   TIME_PAY_NEED_AFTER_TIME_CREATE (before the order's time); with a time
//   given, TIME_NEED_AFTER_LAST_PAY and TIME_NEED_AFTER_PAY_BOOK (not after
//   the last payment or the debt entry); NOT_EXIST_CUSTOMER (contact missing
//   or inactive); AMOUNT_INVALID (a payment after completion above the
//   remain of the contact's debt entry of the order).
// keepExcessAsDebt on a sale: the excess of moneyFromCustomer is checked
// (validate_keep_excess_as_debt, check_expected_debt_payment: INVALID_DATA
// with their reasons), stored as pending on the order before the payment,
// which carries moneyFromCustomer, and booked after it (apply_retained_change);
// the order's moneyFromCustomer grows too and the event's contextData has
// retainedChangeHandled, so the books are not written twice.
// Gives {"orderPay": the stored OrderPays row}, with "order" (the order
// detail as the booking left it) on the keep-excess road.
Result<Json> take_order_payment(DbConn& conn, const Session& session, const Json& body,
                                std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
