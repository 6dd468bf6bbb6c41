#pragma once
// The stock moves of goods sold: the sale takes the lines' base quantities
// out of stock at the products' current cost.
#include "base/json.hpp"

namespace mirel {

// One StockChange entry per entry (classify key, product) of the base-unit
// map, in its order: changeQuantity -q and changeMoney -c (the lines' base
// quantity and cost under the key; null when no line carries it),
// noInventoryAfter = noInventory x ratio - q, and priceCostAfter,
// priceCostWareHouse and previousPriceCost all priceCost / ratio (null for
// a ratio of 0). Never fails.
Json build_sale_stock_changes(const Json& lines, const Json& base_products);

}  // namespace mirel
