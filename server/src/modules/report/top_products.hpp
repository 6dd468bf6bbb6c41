#pragma once
// The products the shop offers for social sharing: the best sellers of the
// last 30 days, one per product group, topped up to ten with the first
// variants of other groups.
//
// An operation of the read road: run under the database lock its route
// holds, without a transaction; the payload or the database error
// unchanged. Nothing is written.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /notify/socialShare/topProducts: {"topProducts": [{active, productId,
// productName, properties, pricePromotion, price, groupId, unit,
// isTopping}]}. Ranked by the quantity of sale, repair and rent lines
// (returns count 0) of orders in status 5, 4 or 2 over the 30 days up to
// now, at most 20; the strongest seller of a group stands for it, toppings
// and inactive products are left out, and the repair service (the shop's
// own id) never appears. Fewer than ten: active first variants of groups
// not chosen (no topping) fill up to ten.
Result<Json> top_products(DbConn& conn, const Session& session);

}  // namespace mirel
