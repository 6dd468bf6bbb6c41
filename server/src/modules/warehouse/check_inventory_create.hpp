#pragma once
// Taking a stock check: POST /checkInventory/create stores a new check,
// saves a check in progress again, or completes it.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/warehouse/check_inventory_body.hpp"
#include "store/db.hpp"

namespace mirel {

// Stores the check of a checked body and raises kCreateCheckInventory
// {checkInventory, mapProducts, contextData} whatever its status; the
// listeners move stock only for a completed check (status 1).
//
// Without checkId a new check is made ("KK" code, time, trackingTime and
// changeStatusTime of now); with one, the shop's check in status 2 is taken
// up again (its code and time kept). A completed check holds every product
// once (see merge_check_lines).
//
// Refusals, before any write: NOT_EXIST_ORDER (no such check of the shop),
// STATUS_INVALID_UPDATE (the check is not in status 2), NOT_EXIST_PRODUCT (a
// line names no active product of the shop), PRODUCT_NOT_ACTIVE_INVENTORY,
// INVALID_DATA with the product's name (not a base-unit product), and, when
// completing, DATA_APP_NOT_SYNC (a line's appInventory is not the product's
// current stock). The caller holds the database lock and an open
// transaction and commits on success. Gives {order: the stored check}.
Result<Json> create_check_inventory(DbConn& conn, const Session& session, const CheckInventoryBody& body,
                                    std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
