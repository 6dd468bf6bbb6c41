#pragma once
// The "PayBook" steps of the money listener that write, close and delete the
// debt entries of documents (sales, rentals, returns, import orders and
// import returns), one per event; each adds what it wrote to the event's
// PayBookChanges (created, closed, deleted) for the event's "Shop" step and
// cash-book work. The employee of a new entry is the employeeId text of the
// payload or of the document, else the session's owner; the shop is the
// session's; the contact is the payload's contact object, else the contact of
// the document's contactId. Under the raising handler's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

Status on_create_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes);
Status on_update_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes);
Status on_change_status_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                             PayBookChanges& changes);
Status on_cancel_rent_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes);
Status on_complete_rent_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                        PayBookChanges& changes);
Status on_create_return_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                        PayBookChanges& changes);
Status on_create_return_import_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                         PayBookChanges& changes);
Status on_change_status_import_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                               PayBookChanges& changes);
// A cancelled return closes its debt and, for an active contact and unless
// contextData.skipRefundOnCancel, writes what the customer still owes back.
// Nothing for a return made from a sale's recalls (extraInfo.referId).
Status cancel_return_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                     PayBookChanges& changes);
// A cancelled import return closes its debt (no refund entry).
Status cancel_return_import_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes);
// A new price of an import order deletes its debt and writes it anew.
Status rewrite_import_order_pay_book(DbConn& conn, const Session& session, const Json& payload,
                                     PayBookChanges& changes);
// An import order made smaller than what was paid: the supplier's refund
// still owed.
Status update_import_order_pay_book(DbConn& conn, const Session& session, const Json& payload, PayBookChanges& changes);

// Event -> "PayBook" step of document debts, for the money listener.
std::span<const MoneyStep> document_debt_steps();

}  // namespace mirel
