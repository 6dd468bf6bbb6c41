#pragma once
// The unit cost of a product, from the catalogue entries an order loaded.
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// `products` maps product id texts to product rows; `cost_info` maps
// classify keys to the warehouse's cost entries. A simple product (type 1)
// costs the warehouse's priceCostInSellOrder times its ratio to the base
// unit when the warehouse knows its classify, else its own priceCost; a
// combo or a made product (types 2, 3, 4) the sum of its ingredients'
// quantities times their unit costs; a missing product 0, another type NaN.
// An ingredient met again on the path from the first product (a cyclic
// catalogue) counts 0, so the walk always ends.
double product_unit_cost(std::string_view product_id, const Json& products, const Json& cost_info);

}  // namespace mirel
