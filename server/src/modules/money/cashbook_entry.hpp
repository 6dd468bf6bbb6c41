#pragma once
// Hand-written vouchers of the cash book: create (POST /cashbook/create),
// update (PUT /cashbook/update) and delete (DELETE /cashbook/delete). Each
// moves the shop's money source (and the owner's open shift) itself and then
// raises its event, which no listener follows. The checks run before the
// lock; the operations under the caller's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked create body: "validate" for a failed rule, INVALID_AMOUNT for
// an amount of 0 or less, "ERROR" for an empty classifyId.
Result<Json> check_create_cash_book_body(const Json& body);
// Writes the voucher (NOT_EXIST_CUSTOMER for a contactId that is no active
// contact of the shop), moves its source, raises kCreateCashBook. Gives
// {cashBookId}.
Result<Json> create_cash_book_entry(DbConn& conn, const Session& session, const Json& body,
                                    std::span<const EventListener> listeners = LISTENERS);

// The checked update body (type and document links are not among its keys).
Result<Json> check_update_cash_book_body(const Json& body);
// Corrects an entry: NOT_EXIST_CASHBOOK, INVALID_DATA when the amount or
// source changes on an entry whose old or new source is empty,
// INVALID_AMOUNT, CAN_NOT_EDIT_CASHBOOK_HAS_ORDER for a change of category,
// source, amount or employee of an entry from a document, and
// NOT_EXIST_CUSTOMER for a new contact that is not active. Moves the source
// by the difference; raises kUpdateCashBook. Gives {}.
Result<Json> update_cash_book_entry(DbConn& conn, const Session& session, const Json& body,
                                    std::span<const EventListener> listeners = LISTENERS);

// The checked {cashBookId}.
Result<Json> check_cash_book_id_body(const Json& body);
// Deletes an entry and moves its amount back out of its source. Refuses
// NOT_EXIST_CASHBOOK, an entry of a sale with retained change, and an entry
// without a money source (INVALID_DATA with their messages). Raises
// kDeleteCashBook. Gives {}.
Result<Json> delete_cash_book_entry(DbConn& conn, const Session& session, const Json& body,
                                    std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
