#pragma once
// Debt clearing: POST /paybook/clearingDebt offsets what the shop owes a
// contact (open type 1 debts) against what the contact owes the shop (open
// type 2 debts), oldest first, and records the offset as a type 33 / type 44
// pair with the same time; DELETE /paybook/cancelClearingDebt undoes one
// pair from either entry. No money moves. Both run under the caller's lock
// and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked {contactId}.
Result<Json> check_clearing_body(const Json& body);

// Refuses INVALID_DATA when either side has nothing open,
// NOT_SUPPORT_CLEAR_DEBT_WITH_RENT_ORDER when any open debt comes from a
// rental, NOT_EXIST_CUSTOMER for a contact that is gone. Settles the smaller
// total on both sides, writes the pair, recomputes the running debts, then
// raises kClearingDebt. Gives {totalAmount}.
Result<Json> clear_contact_debts(DbConn& conn, const Session& session, const Json& body,
                                 std::span<const EventListener> listeners = LISTENERS);

// Takes the checked {payBookId} of either entry of a pair. Refuses
// NOT_EXIST_DEBT (no entry, not 33/44, no partner), the editability
// refusals, NO_ACTION_PAYBOOK_DIE and NOT_EXIST_CUSTOMER. Gives the debts
// their shares back, deletes both entries, raises kCancelClearingDebt,
// then recomputes. Gives {otherPayBook}: the partner as read before.
Result<Json> cancel_clearing_debt(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
