#pragma once
// Updating a product group: the body describes the whole group as it is to
// be; stored rows are patched, new units and classifies become new rows, and
// nothing is retired here.
#include <span>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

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
