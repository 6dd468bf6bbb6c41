#pragma once
// POST /sellOrder/cancelClean: cancels a confirmed, delivering or completed
// sale together with what it left in the money books. The order moves to 6
// through the order status service (no refund entry: skipRefundOnCancel),
// "Change_Status_Sell_Order" is raised, and then, unless the order's debt
// entry shows a payment, the order's cash-book entries (their money taken
// back out of the sources) and pay-book entries are deleted. Runs under the
// caller's lock and transaction.
#include <span>

#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/rent_order/fields.hpp"
#include "modules/sell_order/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// orderId (text, required) and time (not later than now plus 10 minutes).
extern const std::span<const OrderFieldRule> kCancelCleanRules;

// The reply {time}; every refusal comes before the first write. Orders whose
// excess was kept as credit or that carry a counter debt offset are refused
// with "validate" until those can be undone here.
OrderResult cancel_clean_sell_order(DbConn &conn, const Session &session, const Json &body);

}  // namespace mirel
