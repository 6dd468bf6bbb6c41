#pragma once
// The products behind an order's lines: loading them with the components of
// complex products and combos, refusing lines whose product is gone, copying
// each product's classify, unit ratio and component breakdown into its line,
// and choosing one base-unit product per classify for the stock moves.
//
// A product map is a JSON object from productId text to Products row, in the
// order the rows were loaded. Product types: 1 plain, 2 complex (made of its
// ingredientIds), 4 combo (of components, which may be complex themselves).
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The active products of the shop that the lines name, and, level by level,
// the components of the complex products and combos among them (one query
// per level; an id already in the map is never asked again, so cyclic
// component lists end). A line naming the shop's own id gets the built-in
// repair-service product. Store errors pass on. Runs under the caller's lock.
// The active Products rows of the shop whose productId is in `ids` (all
// columns, the store's order), then the built-in repair-service product when
// the shop's own id is among them.
Result<std::vector<Json>> load_active_products_by_ids(DbConn& conn, std::string_view shop_id,
                                                      std::span<const std::string> ids);

Result<Json> load_line_products(DbConn& conn, std::string_view shop_id, std::span<const Json> lines);

// Refuses lines whose product is not in the map: "NOT_EXIST_PRODUCT" with
// "<name> đã bị xóa" per stored row of the missing ids (any shop, any
// state) joined by " | ", or without a message when no row has those ids.
Status check_line_products_exist(DbConn& conn, std::span<const Json> lines, const Json& products);

// Copies classifyId and ratioToBaseUnit of each line's product into the line
// and sets its ingredientsMap: {} for a plain product, the ingredients of a
// complex product (type 1 entries), the components of a combo (their own
// type; a complex component with its `ingredients`); another type leaves it
// as it is. "NOT_EXIST_PRODUCT" (no message) at the first product or
// component missing from the map; earlier lines keep their changes.
Status fill_lines_from_products(std::span<Json> lines, const Json& products);

// {type, quantity, priceCost, classifyId, ratioToBaseUnit} of a component
// (null for each value the product lacks).
Json make_ingredient_entry(const Json& product, const Json& quantity, std::int64_t type);

// The `value` texts of the product's properties joined by "-" (an item that
// is no object, or holds no scalar value, leaves its place empty); the empty
// text when properties is no list. Shortage texts and goods summaries name a
// variant by it.
std::string join_property_values(const Json& product);

// Classify key -> a copy of the product of that classify with the smallest
// ratioToBaseUnit (number_field; the first met on equal ratios), in
// first-seen order. Values that are no objects are skipped.
Json map_base_unit_products(const std::vector<std::pair<std::string, Json>>& products);
// The same over the values of a product map (a JSON object).
Json map_base_unit_products_of(const Json& product_map);
template <std::same_as<Json> J>
Json map_base_unit_products(const J& product_map) {
  return map_base_unit_products_of(product_map);
}

// The truthiness of the key of the line's Product (false when the line has
// no Product object or the product lacks the key).
bool line_product_flag(const Json& line, std::string_view key);

}  // namespace mirel
