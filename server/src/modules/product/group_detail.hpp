#pragma once
// One product group as a whole, for the group screen: the attributes the
// group shares, its classifies in a fixed order, and under each classify one
// record per unit it is sold in. Reads only, under the lock the caller
// holds; a store error is passed on unchanged.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/group/{groupId}: {data: the group}, NOT_EXIST_PRODUCT when
// the shop has no active row of that group. The rows are read with the 66
// product-list columns by orderInGroup (nulls last); the first of them
// gives the group's own members: units, groupId (the text asked for, as
// it came), productName, categories, categoryId, labelId, description,
// location, internalNote, taxGroup, vatRate, tncnRate, videos, vat, images,
// publicOnWeb, enableTax (true when null or missing) and productClassifies.
// A classify is the rows of one classifyId as text (a missing one the empty
// text), in the order first met: {classifyId and properties of its first
// row, productUnits}. Its unit records come by the number of unitId (a
// text trimmed and read, anything unreadable 0), rows of one number in
// their order; each holds 33 members of the row as stored, mapInfoInTop
// (build_map_info_in_top over the active products that any row of the
// group names as topping or ingredient, loaded once) and variantImages.
Result<Json> serve_product_group_detail(DbConn& conn, const Session& session, const std::string& group_id);

}  // namespace mirel
