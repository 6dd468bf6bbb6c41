#pragma once
// Deleting for good an order that ended without effect (rejected or
// cancelled), with its lines, once no money of it is tied up elsewhere.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "store/db.hpp"

namespace mirel {

extern const std::span<const FieldRule> kDeleteOrderRules;

// Whether the order still holds excess money as live customer credit: a
// truthy extraInfo.retainedChange, unless it is an object whose status is
// "canceled".
bool has_live_retained_change(const Json& order);

// Raises Delete_Sell_Order {order, contextData}; payments, book entries and
// return orders are left to the listeners.
Result<Json> delete_sell_order(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
