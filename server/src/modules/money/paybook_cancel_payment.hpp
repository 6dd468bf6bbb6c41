#pragma once
// DELETE /paybook/cancelPayData: undoes a payment (type 11 or 22). The debts
// it paid get their shares back, and for each debt from a document the
// order payment it made is picked out for the sell-order listener to
// remove. Runs under the caller's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// Takes the checked {payBookId}. Refuses NOT_EXIST_DEBT (no entry, or no
// payment), the editability refusals, NO_ACTION_PAYBOOK_DIE (closed),
// NOT_EXIST_CUSTOMER (contact gone), and INVALID_DATA when a listed debt is
// missing or a document's order payment does not match. Deletes the payment,
// restores the debts, raises kCancelPayData {payBook, mapRelatePayBook,
// contextData, orderPaysToCancel}, recomputes the running debt. Gives {}.
Result<Json> cancel_pay_data(DbConn& conn, const Session& session, const Json& body,
                             std::span<const EventListener> listeners = LISTENERS);

// {debt id: {payment, payments}} for every listed debt from a sale, import,
// return or return to a supplier: the document's OrderPays row at the
// payment's time with the debt's share (the newest by createdAt when several
// match), and all of the document's order payments by time.
Result<Json> find_order_pays_to_cancel(DbConn& conn, const Json& payment, const Json& map_relate_pay_book);

}  // namespace mirel
