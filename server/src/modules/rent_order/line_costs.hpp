#pragma once
// Cost prices of rental lines: the unit cost of each line's product when the
// goods go out, from which the line costs and the stock money are computed.
#include <span>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// Unit cost of a product of the map: a plain product (type 1) its priceCost;
// a complex product or combo (types 2, 3, 4) the sum over its ingredientIds
// of ingredientQuantities[id] x the unit cost of id; a product missing from
// the map 0; any other type NaN. A product met again while it is itself
// being costed (a catalogue whose components lead back to it) counts 0, so
// the walk always ends; data without such a cycle is costed in full.
double rent_product_unit_cost(std::string_view product_id, const Json& products);

// Sets each line's priceCost to its product's unit cost (null when NaN), or
// to 0 for a line used from a prepaid treatment (metaInfo.useFromTreatment
// truthy).
void set_rent_line_cost_prices(std::span<Json> lines, const Json& products);

}  // namespace mirel
