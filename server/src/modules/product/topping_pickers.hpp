#pragma once
// The pickers of the products that go into another product: its toppings,
// and the parts of a combo; and a combo shown with its parts. All read only,
// under the lock the caller holds, and pass a store error on unchanged; none
// checks its parameters further, so none refuses.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// {products: up to 20 of the shop's active products, newest updatedAt first
// (null first), as picker rows: productId, ratioToBaseUnit, unitBase,
// skuCode, productName, images, variantImages, properties, units, (price),
// unit, priceCost}. With `topping` the products are the topping products
// (isTopping) and always the first 20 (no `page`), rows without `price`;
// without it they are the products of type 1 or 2 that are no ingredient
// products (the parts a combo may have), paged by `page` (from 1; a page
// below 1 is the first, a huge one empty), rows with `price`. `rootId` (when
// not empty) leaves that product out; `textSearch`, folded by
// normalize_search_text (case and Vietnamese accents do not matter), keeps
// the products whose stored search text holds it.
Result<Json> serve_toppings_or_ingredients(DbConn& conn, std::string_view shop_id, const QueryParams& query,
                                           bool topping);
// GET /product/toppings: serve_toppings_or_ingredients with the flag.
Result<Json> serve_toppings(DbConn& conn, const Session& session, const QueryParams& query);
// GET /product/ingredients: serve_toppings_or_ingredients without it.
Result<Json> serve_ingredients(DbConn& conn, const Session& session, const QueryParams& query);

// GET /product/detailCombo?productId=: {product: the shop's active product
// of that id with the 66 product-list columns (its ingredientIds and
// ingredientQuantities as stored), or null for an id that names none (also
// the empty id); listIngredients: the shop's active products among its
// ingredientIds, each once, with the same columns, in the database's order
// (an empty list, read without a query, when it names none; the built-in
// repair-service product last when one of them is the shop's id)}. A part
// that is no longer active is left out of the list but stays in the
// product's ids.
Result<Json> serve_combo_detail(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
