#pragma once
// The stock and base-unit cost of each variant after a return to a
// supplier is made or deleted, as the event's `inventoryData` carries them
// to the product and warehouse listeners: classify key (the product's
// classifyId as text, "null" when it has none) -> {priceCost, noInventory,
// previousPriceCost}, in base units, one entry per variant in the order the
// lines first name it. Pure: no database, no error.
#include "base/json.hpp"

namespace mirel {

// After a return of `lines` worth `net_amount`: of the lines whose product
// is in `products`, each variant's stock (its first line's product's
// noInventory x ratio) less the base units going out (on their decimals,
// as quantity_left of text/values.hpp: 0.3 less 0.1 leaves 0.2), and its new base
// cost: (stock x old base cost - the variant's share of net_amount, in
// proportion to quantity x priceCost) / what stays, never below 0; the old
// base cost when nothing stays. The last line of a variant decides its
// cost; previousPriceCost is its first line's product's base cost.
Json compute_return_inventory_data(double net_amount, const Json& lines, const Json& products);

// After a return of `lines` is deleted: of the lines whose product keeps
// stock, each variant's stock with the goods back ((first line's quantity +
// its product's noInventory) x its ratio, plus every further line's
// quantity x its own ratio), at its first line's product's base cost,
// unchanged (priceCost = previousPriceCost). A ratio of 0 gives null costs.
Json cancelled_return_inventory_data(const Json& lines, const Json& products);

}  // namespace mirel
