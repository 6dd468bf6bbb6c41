#pragma once
// Product data copied into order lines: classify, ratio, product type and
// the ingredient map (an ingredient product's parts, a combo's parts with
// the ingredients of its made parts), and the check that an order's
// ingredients have not changed since it was made. Pure: no store.
#include <cstdint>
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// One ingredientsMap entry: {type, quantity, priceCost, classifyId,
// ratioToBaseUnit}; a missing quantity or product value is null.
Json build_ingredient_entry(const Json& product, const Json* quantity, std::int64_t type);

// For each line in order, from products[productId text]: classifyId and
// ratioToBaseUnit (null when missing); productType (5 for a simple product
// with a containId, not written when the product has no type); the
// ingredientsMap ({} for type 1, built for types 2 and 4, left as it was
// otherwise). Refuses NOT_EXIST_PRODUCT (code alone) when a line's product,
// an ingredient or a combo part is not an object of the map; the lines
// handled before keep their changes.
Status attach_product_info_to_lines(std::span<Json> lines, const Json& products);

// Two ingredient maps differ in their keys, a falsy entry, a quantity
// (compare_loose_values) or their nested ingredients; costs, types, classify
// and ratio are not compared. A value that is not an object counts as {}.
bool ingredients_differ(const Json& a, const Json& b);

// Refuses with INVALID_DATA when a type-2 or type-4 product on both sides has
// a stored ingredient map that differs from its new one (the later line of a
// product counts). The stored lines are read against `stored_products`, the
// new ones against `new_products`.
Status ensure_line_ingredients_unchanged(std::span<const Json> stored_lines, const Json& stored_products,
                                         std::span<const Json> new_lines, const Json& new_products);

}  // namespace mirel
