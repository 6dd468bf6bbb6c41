#pragma once
// Hand-recorded debts of the pay book: create (POST /paybook/create), update
// (PUT /paybook/update) and delete (DELETE /paybook/delete). The checks run
// before the lock; the operations run under the caller's lock and
// transaction, raise their event through `listeners` and have the contact's
// running debt recomputed. A refusal leaves the caller to roll back.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked create body {note, noteImages, amount, contactId, time, type
// (1 or 2), typeOfMoneyId, writeCashBook}: "validate" for a failed rule,
// AMOUNT_INVALID for an amount of 0.
Result<Json> check_create_pay_book_body(const Json& body);
// Writes the debt (remain = amount) for the shop's active contact
// (NOT_EXIST_MEMBER otherwise), raises kCreatePayBook {payBook, shop,
// customer, employeeId, contextData, writeCashBook}, recomputes the running
// debt. Gives {payBook (as inserted), customer (read again, or null)}.
Result<Json> create_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners = LISTENERS);

// The checked update body {payBookId, note, noteImages, amount, typeOfMoneyId, time}.
Result<Json> check_update_pay_book_body(const Json& body);
// Changes a debt that is not a payment. Refuses NOT_EXIST_DEBT, the
// editability refusals, a document's offset, AMOUNT_INVALID, and a change of
// amount or time of an entry from a document or with payments. Raises
// kUpdatePayBook {body, payBook, contextData}; recomputes from the earlier
// of the old and new positions. Gives {customer} as read before the event.
Result<Json> update_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners = LISTENERS);

// The checked body {payBookId} of the routes that name one entry.
Result<Json> check_pay_book_id_body(const Json& body);
// Removes a live debt without payments; raises kDeletePayBook {payBook,
// listPayInfo: [], contextData}. Gives {customer} (the totals before).
Result<Json> delete_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners = LISTENERS);

// INVALID_DATA when a live offset entry (type 33 or 44) written for a
// document (orderId set) lists the entry in its payForIds.
Status ensure_debt_not_offset_by_document(DbConn& conn, std::string_view shop_id, const Json& pay_book_id);

}  // namespace mirel
