#pragma once
// The returnable containers an import order owes its supplier: products
// whose `recallId` names a recall product (an empty shell, a crate) give
// `extraInfo.needRecallInfo` entries with the quantity owed.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Builds needRecallInfo from the lines and their products (productId ->
// Products row) and writes it into the body's extraInfo, or removes it when
// no line's product names an active recall product of the shop; an
// extraInfo that is missing or not an object becomes an object first. Keys
// are recall product ids in order of first appearance; values
// {quantity (the lines' quantities summed, each in its line's unit),
// productName, unit, properties, ratioToBaseUnit, unitBase} of the recall
// product. A client's needRecallInfo is never kept here (the callers decide
// that first). The caller holds the database lock; store errors pass on.
Status build_import_need_recall_info(DbConn& conn, Json& body, const Json& lines, const Json& products,
                                     std::string_view shop_id);

}  // namespace mirel
