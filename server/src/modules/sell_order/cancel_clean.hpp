#pragma once
// POST /sellOrder/cancelClean: cancels a confirmed, delivering or completed
// sale together with what it left in the money books. The order moves to 6
// through the order status service (no refund entry: skipRefundOnCancel),
// its kept excess or counter offset is undone, kChangeStatusSellOrder is
// raised, and then, for an order with neither and unless its debt entry
// shows a payment, the order's cash-book entries (their money taken back out
// of the sources) and pay-book entries are deleted. Runs under the caller's
// lock and transaction.
#include <span>

#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// orderId (text, required) and time (not later than now plus 10 minutes).
extern const std::span<const FieldRule> kCancelCleanRules;

// The reply {time[, order]}; every refusal comes before the first write. An
// order whose excess was kept as credit gets that booking undone (its
// receipts, payments and entries gone, moneyPay 0, the record "canceled"); an
// order with a counter debt offset gets the offset reversed and its receipts
// removed with their money. Both answer the order as loaded, shown cancelled
// with the customer's new debts.
OrderResult cancel_clean_sell_order(DbConn &conn, const Session &session, const Json &body);

}  // namespace mirel
