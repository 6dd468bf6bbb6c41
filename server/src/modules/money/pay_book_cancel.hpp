#pragma once
// Undoing a payment made through the pay book: the debt entries it settled
// get their shares back, the payment entry goes, the listeners hear
// "Cancel_Pay_Data" with the order payments to take back, and the contact's
// running debt is rebuilt. Sales and rentals cancel such payments alike.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// `payment` is the PayBooks row of the payment (payBookId, contactId,
// payForIds, mapAmount, time). Refuses as check_order_pays_match_pay_books
// does when the orders' payments no longer agree with the book; store errors
// come back unchanged. Runs under the caller's lock and transaction.
Status cancel_pay_book_payment(DbConn& conn, const Session& session, const Json& payment,
                               std::span<const EventListener> listeners);

}  // namespace mirel
