#pragma once
// Merging confirmed pre-orders of one customer (POST /sellOrder/merge): up
// to ten become one new confirmed order with their lines merged by product,
// price and note, their money summed, their earliest time and a copy of
// every payment; the merged orders are cancelled (status 6), never deleted.
// kMergePreOrder carries the receipts, contact and shop counters over
// through the listeners.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// {arrayOrderIds: a list, contactId: text}, both required, null passing.
extern const std::span<const FieldRule> kMergeOrderRules;

// {order: the new SellOrders row with SellLines (each with its Product) and
// Contact}. Refusals in their order: "validate" for no id or more than 10
// ids (texts, numbers and booleans of arrayOrderIds); INVALID_DATA unless
// every id names a distinct confirmed sale (kind 1, status 2) of the shop
// and the customer; NOT_EXIST_CUSTOMER; NOT_YET_SUPPORT_MERGE_ORDER_HAS_
// MARKETING and _HAS_TOPPING, by the first offending order in time order;
// NOT_EXIST_PRODUCT; the amount codes of check_order_amounts. Under the
// caller's lock and in its transaction, which commits only for a payload;
// the event goes to `listeners`.
Result<Json> merge_pre_orders(DbConn& conn, const Session& session, const Json& body,
                              std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
