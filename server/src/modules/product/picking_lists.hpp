#pragma once
// The lists the screens pick special products from: pre-ordered goods,
// ingredients and toppings. Each reads only, under the database lock its
// caller holds, gives rows with the 66 detail columns (in their order) and
// passes a store error on; nothing is refused.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/listPreOrder?page=&textSearch=: {products}: 20 a page of the
// shop's active products with noReservation above 0.001, the largest first,
// then most recently updated; textSearch is sought in the stored search text
// as it came (no folding).
Result<Json> serve_pre_order_list(DbConn& conn, const Session& session, const QueryParams& query);
// GET /product/listIngredient?page=&textSearch=: {products}: 20 a page of
// the shop's active ingredients, most recently updated first; textSearch as
// above.
Result<Json> serve_ingredient_list(DbConn& conn, const Session& session, const QueryParams& query);
// GET /product/listTopping: {products, mapCountLinks}: the shop's 150 most
// recently updated active toppings, and for each topping that active
// products of the shop list in their toppingIds, the number of those
// products, the rows of one group and unit counted once (keys in the order
// of the toppings).
Result<Json> serve_topping_list(DbConn& conn, const Session& session);

}  // namespace mirel
