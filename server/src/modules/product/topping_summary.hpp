#pragma once
// The summary of the products a product row names as its ingredients and
// toppings, which the detail answers attach to the row as `mapInfoInTop`.
#include <vector>

#include "base/json.hpp"

namespace mirel {

// An object with one entry per product that the row's `ingredientIds` and
// then its `toppingIds` name (each id as text by strings_from_json_array, so
// the number 7 names the product "7") and that is found among the
// candidates: the key is the id, the value an object of the candidate's
// productName, skuCode, images, variantImages, properties, units, unit,
// ratioToBaseUnit, unitBase, internalNote, price and priceCost, in this
// order, each copied as the candidate holds it (null when it lacks the key).
// Ingredients come before toppings; an id named again keeps the place of its
// first mention. A candidate is matched by its `productId` string (the first
// of several with one id wins); an id without a candidate gets no entry.
// Loading the candidates (the shop's active products of those ids) is the
// caller's work: this reads nothing, writes nothing and cannot fail.
Json build_map_info_in_top(const Json& row, const std::vector<Json>& candidates);

}  // namespace mirel
