#pragma once
// Values set outright on every unit row of a variant: the stock counted by a
// completed stock check, and the cost of a re-priced received import. Both
// walk the variants of the payload's mapProducts through their base
// products (smallest ratioToBaseUnit), in map order.
//
// Run by the product listener under the raising handler's lock, inside its
// transaction and the bus's savepoint; the first store error is returned.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// {checkInventory {status, lines [{productId, quantity}]}, mapProducts}: only
// a completed check (status 1) writes. Each variant whose base product keeps
// stock and is counted on a line (the first line naming the base product;
// lines of other units are not matched) gets that quantity as its base
// stock; a quantity that is no number still stamps the rows.
Status apply_checked_stock(DbConn& conn, const Json& payload);
// {mapChangeProductData {classifyId: {changeMoney, newPriceCost}},
// mapProducts}: each variant whose changeMoney reads as a number other than 0
// gets newPriceCost as its base cost (no stock, no propagation).
Status apply_import_price_change(DbConn& conn, const Json& payload);

}  // namespace mirel
