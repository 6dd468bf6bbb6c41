#pragma once
// What a new sell or rent order means for its customer: the visit and spend
// counters and the shipping address, the points, the promotion count, the
// buying period and return reminder, the last completed order and the
// treatments it sold. Steps run in a fixed order and each writes at once;
// the first error ends the call and the bus's savepoint undoes the rest.
// Run under the raising handler's lock; an order whose customer is neither
// stored nor carried by the payload changes nothing.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kCreateSellOrder {order, customer?, mapProducts?}.
Status apply_new_sell_order_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload);

// kCreateRentOrder {order, customer?}: the copied return reminder (never
// an automatic one), the visit counters, the points, the promotion count.
Status apply_new_rent_order_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload);

// The Shops row of the shop, or the empty object when there is none.
Result<Json> shop_row_or_empty(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
