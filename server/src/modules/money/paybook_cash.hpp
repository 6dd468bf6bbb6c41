#pragma once
// The cash entries of pay-book payments (CashBooks rows of referFromName
// "PayBook" whose referFromId is the payment's payBookId) kept in line when
// the payment is edited, deleted or undone, or when a debt it paid is
// removed; every change moves the money sources through the cash-book
// wrappers. The shop is the payBook's shopId; the employee the payload's
// contextData.employeeId, else the session's owner. "CashBook" steps under
// the raising handler's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// kUpdatePayBook: rewrites the payment's cash entry with the edited amount,
// time, money source and note (and its search text), and moves the sources
// by the difference. An entry without a cash entry changes nothing; a
// missing Shops row fails the step ("not auth") before any write.
Status sync_pay_book_cash_book(DbConn& conn, const Session& session, const Json& payload);
// Removes the cash entry of a deleted debt and, for each payment that had
// paid it ({payBook, listPayInfo, contextData}), the payment's cash entry
// when it belonged wholly to that debt, else the debt's share of it.
Status delete_pay_book_cash_books(DbConn& conn, const Session& session, const Json& removal);
// delete_pay_book_cash_books for every removal in changes.deleted, in order;
// the cash-book work of the events whose pay-book step deleted debts.
Status delete_removed_debts_cash_books(DbConn& conn, const Session& session, const PayBookChanges& changes);
// kDeletePayBook: delete_pay_book_cash_books with the payload.
Status on_delete_pay_book_cash_books(DbConn& conn, const Session& session, const Json& payload);
// kCancelPayData: deletes the undone payment's cash entry (the
// document's entry at the payment's time when it was made through a
// document).
Status on_cancel_pay_data_cash_books(DbConn& conn, const Session& session, const Json& payload);
// kChangePriceImport: delete_pay_book_cash_books for each removal in
// order; the first error ends the walk.
Status on_import_price_change_cash_books(DbConn& conn, const Session& session, std::span<const Json> removals);

// Event -> "CashBook" step of pay-book payments, for the money listener.
std::span<const MoneyStep> pay_book_cash_steps();

}  // namespace mirel
