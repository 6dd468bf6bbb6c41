#pragma once
// The product and contact lookups of the goods-debt book, shared with the
// goods-debt steps and handlers. Under the caller's lock; store errors are
// passed on.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The active Products row of the id, or none (none without a query when the
// id is not a string).
Result<std::optional<Json>> find_active_product_by_id(DbConn& conn, const Json& product_id);
// The shop's active Products rows among the ids (no order).
Result<std::vector<Json>> find_active_products_by_ids(DbConn& conn, std::vector<Json> product_ids,
                                                      std::string_view shop_id);
// True when the contact has a live goods-debt entry in the shop.
Result<bool> count_contact_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id);
// Refreshes the product rows an event payload carries: an object `product`,
// and every object value of an object `mapProducts`, becomes the current
// active row of its productId (null when there is none), in place.
// Replacements made before an error stay.
Status attach_products_to_map_products(DbConn& conn, Json& payload);

}  // namespace mirel
