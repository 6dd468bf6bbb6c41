#pragma once
// Stock keeping turned off and on for one variant (PUT
// /product/disableInventory and /product/enableInventory). The request names
// one row; every unit row of its variant (shop, classifyId, each unitId of
// its `units`) is switched. Each route raises its event after its writes,
// inside the caller's transaction: the warehouse listener records the stock
// movement and the shop-settings listener the shop's counters.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The named row and the cost of one of its units.
struct InventoryEnableRequest {
  std::string product_id;
  double price_cost = 0;
};

// `productId` a non-empty text; else "validate".
Result<std::string> read_inventory_disable_request(Json& body);
// `productId` a non-empty text, then `priceCost` and `noInventory` JSON
// numbers (no numeric texts), in that order; else "validate". The stock
// given is not used: enabling always starts at 0.
Result<InventoryEnableRequest> read_inventory_enable_request(Json& body);

// The shop's active rows of the variant, in the store's order; the variant
// named by the shop's own id is the built-in repair-service product alone.
Result<std::vector<Json>> select_active_classify_rows(DbConn& conn, std::string_view shop_id,
                                                      std::string_view classify_id);

// Under the caller's lock and transaction: NOT_EXIST_PRODUCT for no active
// product of the shop, INVALID_DATA for a combo (type 4). A row that keeps
// no stock is answered {} with no write and no event. Else every unit row
// gets stock 0, enableInventory and outOfStock false (costs stay), and
// "Disable_Inventory_Product" {product as read, employeeId: the owner,
// time} goes to the listeners. Gives {}.
Result<Json> disable_inventory(DbConn& conn, const Session& session, const std::string& product_id,
                               std::span<const EventListener> listeners);
// The same refusals. A row that already keeps stock is answered with its
// variant's rows, with no write and no event. Else every unit row gets stock
// 0 and the cost (priceCost / the row's ratio) x the unit's ratio, a ratio
// that is 0, missing or not finite reading as 1; then
// "Enable_Inventory_Product" {product, time, productBeforeUpdate}, both the
// row as read with the new cost, stock 0 and enableInventory true. Gives
// {productUnits: select_active_classify_rows after the writes}.
Result<Json> enable_inventory(DbConn& conn, const Session& session, const InventoryEnableRequest& request,
                              std::span<const EventListener> listeners);

}  // namespace mirel
