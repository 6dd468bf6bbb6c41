#pragma once
// What an order's lines carry from their products besides the ingredient
// map: each line's unit cost, and the order's product summary. Pure: they
// change the line and order objects in place and read no store.
#include <span>

#include "base/json.hpp"

namespace mirel {

// Each line's priceCost: 0 for a line served from a prepaid treatment
// (metaInfo.useFromTreatment truthy), else product_unit_cost of its product
// in the map (a missing product 0; a cost that is not finite null).
void set_line_cost_prices(std::span<Json> lines, const Json& products);

// The order's metaInfo.metaProducts (the first 6 products sold, with their
// summed quantity and display text "name props (unit)" in NFC), its
// productIds, and metaInfo.hasTreatment (set to true only) when a line sells
// a treatment product or uses one; a treatment product's line gets
// metaInfo.isTreatment = true.
void build_meta_products(Json& order, std::span<Json> lines, const Json& products);

}  // namespace mirel
