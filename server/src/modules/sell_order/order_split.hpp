#pragma once
// Splitting a confirmed pre-order (POST /sellOrder/split): what the current
// stock covers becomes a first new confirmed order, the rest a second; the
// fees stay with the first, the discount and the money paid are divided
// with the payment rows, and the old order and its lines are cancelled
// (status 6), never deleted. kSplitPreOrder carries the receipts, contact
// and shop counters and the campaign use over through the listeners.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// {orderId: text, required, null passes (reads as "")}.
extern const std::span<const FieldRule> kSplitOrderRules;

// {order1, order2}: the two new SellOrders rows as stored. Refusals in their
// order: NOT_EXIST_ORDER; INVALID_DATA for anything but a confirmed sale
// (kind 1, status 2), for live retained change, a live counter debt offset,
// or debt used to offset another document; the NOT_YET_SUPPORT_SPLIT_ORDER_*
// codes (a refund payment with a marketing offer, a topping line, two lines
// of one classify); CANT_NOT_SPLIT_ORDER when one side would be empty; the
// amount codes of check_order_amounts; NOT_EXIST_PRODUCT; INVALID_DATA when
// the divided payments do not match the order's receipts. Writes the
// payments, then draws the codes, inserts the lines, the orders, cancels the
// old order and raises the event to `listeners`, all under the caller's lock
// and in its transaction, which commits only for a payload.
Result<Json> split_pre_order(DbConn& conn, const Session& session, const Json& body,
                             std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
