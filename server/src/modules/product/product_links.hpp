#pragma once
// The contain and sell-and-recall links between a shop's products, as the
// product screens show and undo them. A product's `containId` names its
// contain product (with `containQuantity`); a sold product's `recallId`
// names the product recalled with it. Ids are compared as texts (a value
// that is no text counts as ""). Every operation runs under the lock the
// caller holds and passes a store error on unchanged.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// {products: the shop's active products that have a containId, in the
// database's order, with the 66 product-list columns then containId and
// containQuantity; each with `containProduct` appended, a copy of its
// contain product with the same columns, when that is an active product of
// the shop (none otherwise)}.
Result<Json> serve_contain_list(DbConn& conn, const Session& session);

// {products: the shop's active products that some active sold product of
// the shop names by recallId, each once, in the database's order, with the
// 66 product-list columns; each with `parentProduct` (the last of its sold
// products) and `listParents` (all of them), in the order the sold products
// are read}. A sold product whose recalled product is not an active product
// of the shop leaves no trace.
Result<Json> serve_recall_list(DbConn& conn, const Session& session);

// The values of GET /product/recallInfo: of every pair whose key is
// "recallIds" or begins with "recallIds[", in query order, empty values and
// repeats kept. None gives "validate".
Result<std::vector<std::string>> read_recall_ids(const QueryParams& query);
// {products: load_active_products_with_columns of the ids with productId,
// productName, skuCode, unit, unitBase, ratioToBaseUnit, properties,
// variantImages and images}: each found product once, in the database's
// order.
Result<Json> serve_recall_info(DbConn& conn, const Session& session, const std::vector<std::string>& ids);

// The `sellProductId` of a PUT /product/removeLinkSellRecall body: a
// non-empty text, else "validate".
Result<std::string> read_sell_product_id(Json& body);
// Clears the recallId of the shop's product with that id, active or not,
// in one update that stamps updatedAt; an id that names none of the shop's
// products changes nothing and is no refusal. Gives {}.
Result<Json> remove_sell_recall_link(DbConn& conn, const Session& session, const std::string& sell_product_id);

}  // namespace mirel
