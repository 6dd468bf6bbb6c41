#pragma once
// The "CashBook" steps of orders: per event, the receipt, payment voucher or
// refund that a sale, import order or return leaves, followed by its
// money-source move (the event name as the shift-line action). Events that
// delete document debts also remove the cash entries of the payments that
// paid them. Under the raising handler's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// kCreateImportOrder: the payment voucher of the money paid at creation.
Status write_import_order_cash_book(DbConn& conn, const Session& session, const Json& payload);
// kUpdateImportOrder: the supplier's refund when the order became smaller
// than what was paid.
Status on_update_import_order_cash_books(DbConn& conn, const Session& session, const Json& payload);
// kCancelReturnOrder: the customer's refund of a cancelled return.
Status on_cancel_return_order_cash_books(DbConn& conn, const Session& session, const Json& payload);

Status on_pay_order_cash_book(DbConn& conn, const Session& session, const Json& payload);
Status on_create_sell_order_cash_book(DbConn& conn, const Session& session, const Json& payload);
Status on_update_sell_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                       PayBookChanges& changes);
Status on_change_status_sell_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                              PayBookChanges& changes);
Status on_create_return_order_cash_book(DbConn& conn, const Session& session, const Json& payload);
Status on_change_status_import_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                                PayBookChanges& changes);

// Event -> "CashBook" step of orders, for the money listener.
std::span<const MoneyStep> order_cash_steps();

}  // namespace mirel
