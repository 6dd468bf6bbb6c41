#pragma once
// The moving-average cost of received goods, per product class and base
// unit. Pure computation: reads no table, writes nothing.
#include "base/json.hpp"

namespace mirel {

// The Products row of the line's productId in `products` when that product
// keeps stock (enableInventory truthy), else nullptr. A line that is not an
// object or has no text productId is looked up under the empty text.
const Json* inventory_product_of_line(const Json& products, const Json& line);

// class key (classifyId as json_text_numbers_exact writes it) -> {priceCost,
// noInventory, previousPriceCost} per base unit, classes in the order first
// met among the counted lines. The net amount is spread over the classes by
// their share of the counted line amounts (divided first, then multiplied);
// the stock comes from the class's first counted line, the current cost of
// the new average from its last, previousPriceCost from its first. Never
// fails: unreadable members read 0, a division by zero ends as null.
Json compute_import_average_costs(double net_amount, const Json& lines, const Json& products);

}  // namespace mirel
