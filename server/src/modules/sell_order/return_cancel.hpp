#pragma once
// Undoing a return order: the plain cancel (the customer hands the refund
// back; the return's own books stay and the money books answer the event),
// the clean cancel (no refund entry; the return's counter offset is undone,
// or its cash-book and pay-book entries removed) and the delete of a
// cancelled return. Each runs under the caller's lock and transaction and
// writes nothing before its last refusal.
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// The plain cancel's body: orderId (text), typeOfMoneyId (any value, but
// present), moneyPay (a number not below 0) and time (optional, not later
// than now plus 10 minutes); other keys are dropped, a null value is not
// checked. Refuses "validate".
Result<Json> read_return_cancel_body(Json& body);
// The clean cancel's body: orderId and time, as above.
Result<Json> read_return_cancel_clean_body(Json& body);
// The delete's body: orderId.
Result<Json> read_return_delete_body(Json& body);

// POST /returnOrder/cancel: {time}. The return and its lines go to 8, the
// sold order's returnLevel back to 0 or 1, kCancelReturnOrder carries the
// stock moves and the body's moneyPay and typeOfMoneyId. Refuses
// NOT_EXIST_ORDER, "not auth" without a Shops row, and the check's answers
// (a live counter offset included); a stock shortage comes back as such.
OrderResult cancel_return_order(DbConn& conn, const Session& session, const Json& body);

// POST /returnOrder/cancelClean: {time}, then {returnOrder} (status 8, the
// contact's new debts) when a counter offset was undone. The event is
// marked skipRefundOnCancel (and posDebtOffsetHandled with an offset); then,
// without an offset and unless the return's debt entry shows a payment, the
// return's cash-book entries (their money moved back) and pay-book entries
// are removed.
OrderResult cancel_clean_return_order(DbConn& conn, const Session& session, const Json& body);

// DELETE /returnOrder/delete: {} once the order of the shop (any kind) is in
// status 8: its lines and row are removed, its books are left alone, no
// event. Refuses NOT_EXIST_ORDER, the debt-in-use guard and INVALID_DATA for
// any other status.
Result<Json> delete_return_order(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
