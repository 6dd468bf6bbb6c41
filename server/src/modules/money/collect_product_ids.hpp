#pragma once
// The product ids of a list of rows (lines, recall items), shared by the
// money module's handlers and the stock-check handler.
#include <vector>

#include "base/json.hpp"

namespace mirel {

// One value per row, in order: a copy of the row's `productId` (of whatever
// JSON type) when the row is an object that has the key, else null.
std::vector<Json> collect_product_ids(const std::vector<Json>& rows);
// The same over the elements of a JSON list (anything else gives none).
std::vector<Json> collect_product_ids(const Json& rows);

}  // namespace mirel
