#pragma once
// POST /sellOrder/updateStatus: confirm or reject a new order, start its
// delivery, complete it (with the money taken and a return order for goods
// the customer hands back) or cancel it, with every guard that protects money
// already booked against the order. The effects of the move are the order
// status service's; this operation checks, calls it once and raises
// kChangeStatusSellOrder (after kCreateReturnOrder when a return was
// made). Runs under the caller's lock and transaction.
#include <cstdint>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// The body reduced to its eleven keys and checked ("validate" for a broken
// rule, a target outside 1 to 6, or a completion without both moneyPay and
// moneyFromCustomer keys). employeeId and typeOfMoneyId are kept whatever
// they hold. A body that is not an object counts as an empty one.
Result<Json> read_status_update_body(Json& body);

// The moves an order may make: 1->2, 1->3, 2->4, 2->6, 4->5, 4->6, 5->6.
// SAME_STATUS_ORDER when the target is the current status, else
// NEW_STATUS_NOT_VALID for every other pair (going back to 1 included).
Status check_status_transition(std::int64_t current, std::int64_t target);

// The reply {time, orderPay[, rewardPoint at completion][, order]}; the
// refusals of the status change in their order, or the stock shortage of
// 2->4. A completion may keep the excess money handed over as the customer's
// credit (keepExcessAsDebt) or offset the customer's debt at the counter
// (debtOffsetAmount); the request books either itself after the move and
// answers the reloaded order beside the reply.
OrderResult update_sell_order_status(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
