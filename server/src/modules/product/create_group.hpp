#pragma once
// Creating a product group: one Products row per classify and unit.
#include <span>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// Creates the group of a body that passed validate_product_group_body
// (create form) and raises kCreateGroupProduct. The caller holds the
// database lock and an open transaction, and commits on success; nothing is
// written before every check has passed. Gives {rootProduct, noUnitProduct,
// productCategories, mapSkuCodeToProductId}. Works on copies: the body is
// left as it was handed in.
Result<Json> create_product_group(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
