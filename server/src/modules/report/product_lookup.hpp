#pragma once
// Products of report rows, read in one query, with the repair service (the
// shop's own id standing as a product id on repair lines) answered by a
// built-in product object. Runs under the caller's database lock.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The built-in product of the repair service for `id` (the shop's id), with
// its 23 keys in order: productId and classifyId the id, the name
// "DỊCH VỤ SỬA CHỮA", unit and base unit "lần", ratio 1, type 1, every price
// and stock figure 0, enableInventory false, and empty lists of units,
// images, variant images, classifies and properties.
Json make_repair_service_product(std::string_view id);

// The shop's products whose `key_column` (productId or classifyId) is one of
// the non-null `ids`, with the columns (absent: every field), in the store's
// order (a repeated id gives its row once); when one of the ids is the
// shop's id, the built-in repair product follows, once. No non-null id: no query, no product. The
// database error unchanged.
Result<std::vector<Json>> load_products_by_ids(DbConn& conn, std::string_view shop_id, FieldName key_column,
                                               const std::vector<Json>& ids,
                                               std::optional<std::vector<FieldName>> columns);

}  // namespace mirel
