#pragma once
// DELETE /orderPay/delete: removes the newest payment of an order and undoes
// what it did to the books. A payment made through the pay book (the newest
// pay-book payment of the order's debt is exactly this payment) is undone
// there: that pay-book payment is deleted, the debts it settled get their
// shares back and kCancelPayData lets the listeners remove the order
// payment and its cash entry. Any other payment is undone here: the OrderPays
// row, the order's moneyPay and typeOfMoneyIds, its cash-book entry with the
// money-source movement, and the order's debt grows (or is created when a
// fully paid, completed order owes again). The contact's debt is then
// rebuilt from the pay book. Runs under the caller's lock and inside its
// transaction; any refusal or failure rolls everything back with it.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "http/field_rules.hpp"
#include "store/db.hpp"

namespace mirel {

// The body rule (checked by the route before the lock): orderPayId, a text.
extern const std::span<const FieldRule> kDeleteOrderPayRules;

// Deletes the payment `orderPayId` of the session's shop. Refusals, in order:
// INVALID_DATA "Giao dịch thanh toán không tồn tại"; CAN_NOT_DELETE_PAYMENT_HAS_REFUND
// (originAmount not null); FORBIDDEN (referName none of "Sell_Order",
// "Return_Order", "Import_Order", "Return_Import"); NOT_EXIST_ORDER; INVALID_DATA
// for an order state that allows no deletion, for money kept as credit, for a
// payment that is not the order's newest (by time, then insertion), for a
// pay-book clearing or a changed debt of an order with a counter debt offset;
// DELETE_YOUNG_PAYMENT (the debt has a newer payment); NOT_EXIST_CUSTOMER; the
// INVALID_DATA of check_order_pays_match_pay_books. A cash-book entry without
// a usable money source is deleted and its movement passed over (logged);
// every other failure is returned. Gives {}.
Result<Json> delete_order_pay(DbConn& conn, const Session& session, const Json& body,
                              std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
