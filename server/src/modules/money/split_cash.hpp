#pragma once
// The receipts of a pre-order split into two new sell orders: each payment
// of the new orders draws on the parent's receipts of the same money source
// and time, and each receipt is re-pointed (or split) to the orders that drew
// on it. No money moves between sources. "CashBook" step under the raising
// handler's lock and transaction.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// INVALID_DATA "Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng
// kiểm tra trước khi tách đơn."
ApiError split_payment_mismatch_error();

// Whether a payment of a split order may draw on a receipt of the parent:
// the same typeOfMoneyId as JSON values (a missing key reads as null) and the
// same instant (time_value_to_millis), two times that do not read counting
// as the same. The split's own check before its event uses this, so a split
// it lets through is one the cash-book step can place whole.
bool split_payment_matches_receipt(const Json& payment, const Json& receipt);

// kSplitPreOrder: refuses the whole split (mismatch error, nothing
// written) when a payment finds too little receipt money of its source and
// time, or receipt money is left that no payment took; amounts compare
// exactly. Payment vouchers and receipts of amount 0 stay with the parent.
Status split_order_cash_books(DbConn& conn, const Session& session, const Json& payload);

// Event -> "CashBook" step of split orders, for the money listener.
std::span<const MoneyStep> split_cash_steps();

}  // namespace mirel
