#pragma once
// The campaigns' use counts (noUsed of the entries of Shops.marketingCamps),
// moved by the order events: an order that names a campaign uses it once.
// Campaign ids are compared loosely (json_values_loosely_equal).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// A new order: one use for each campaign its promotion, birthday or reminder
// offer names (at most one per campaign).
Status count_campaign_use_of_new_order(DbConn& conn, std::string_view shop_id, const Json& order);
// A cancelled order gives back the use of its promotion campaign. The shop
// is `shop_id`, or `fallback_shop_id` when that is empty.
Status release_campaign_use_of_cancelled_order(DbConn& conn, const Json& order, std::string_view shop_id,
                                               std::string_view fallback_shop_id);
// An order whose promotion changed: a use moves from the old campaign to the
// new one.
Status update_campaign_use_of_changed_order(DbConn& conn, std::string_view shop_id, const Json& old_order,
                                            const Json& new_order);

}  // namespace mirel
