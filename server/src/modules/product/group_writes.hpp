#pragma once
// Writing a product group: creating it (one Products row per classify and
// unit) and updating it (the body describes the whole group as it is to be;
// stored rows are patched, new units and classifies become new rows, and
// nothing is retired here).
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

// Updates the group of a body that passed validate_product_group_body
// (update form) and raises kUpdateGroupProduct. The caller holds the
// database lock and an open transaction, and commits on success. Gives
// {noUnitProduct, productCategories}.
Result<Json> update_product_group(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

// The Excel price update's group update: update_product_group, except that
// a product whose stock keeping is off and which still holds a stored stock
// (data of older imports and restores) is not refused for that stock
// (TRY_SET_INVENTORY_WHEN_DISABLE): the body sends no stock, and the stored
// stock is written back as it is.
Result<Json> update_product_group_prices(DbConn& conn, const Session& session, const Json& body,
                                         std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
