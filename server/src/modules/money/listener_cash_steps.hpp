#pragma once
// The "CashBook" steps of the money listener that no book writer carries:
// the cash entry of a pay-book payment (kPayPayBookV2) and of a debt
// entered by hand (kCreatePayBook), the deposit handed back on a rental
// (kCashbackCreate) and the receipts that follow merged pre-orders
// (kMergePreOrder). Each reads the session's Shops row first (missing:
// the not-auth error, nothing written) and, where it writes an entry, moves
// its money source afterwards (a refused move is only logged). Under the
// raising handler's lock and transaction, inside the step's savepoint.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// One entry for every payment, whatever its amount: a receipt (category
// "Thu hồi nợ") for a payment of type 22, else a payment voucher ("Trả nợ"),
// pointing to the payment (referFromId payId, "PayBook").
Status on_pay_pay_book_v2_cash_book(DbConn& conn, const Session& session, const Json& payload);
// The money lent (type 2: a voucher, "Cho nợ") or borrowed (a receipt,
// "Mượn nợ") when the debt was entered; nothing when writeCashBook is the
// JSON value false.
Status on_create_pay_book_cash_book(DbConn& conn, const Session& session, const Json& payload);
// A voucher ("Trả nợ", "Rent_Order") of the money handed back; none when
// moneyPay does not read strictly or is 0. Its source moves with the action
// kPayOrder.
Status on_cashback_cash_book(DbConn& conn, const Session& session, const Json& payload);
// Every "Sell_Order" entry of the merged orders (listOrders) is re-pointed
// to the new order, its note extended with the transfer text; no money moves.
Status on_merge_pre_order_cash_books(DbConn& conn, const Session& session, const Json& payload);

// Event -> "CashBook" step of the four events above, for the money listener.
std::span<const MoneyStep> listener_cash_steps();

}  // namespace mirel
