#pragma once
// Deleting an export order: its rows go and its goods come back into stock,
// valued at the amounts they left with and averaged into each variant's
// current cost. The listeners put the stock back and record the movement.
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's orderId (only key kept): a non-empty text, else "validate".
Result<std::string> check_delete_export_order_body(Json& body);

// The stock coming back per variant (classify key, in the order the lines
// first name it): of each line whose product is an active, stock-kept
// product of `products`, its quantity in base units and its stored
// netAmount; base stock and base cost from the variant's first such line's
// product as it stands now. Each entry: changeQuantity, changeMoney,
// noInventoryAfter, priceCostAfter (the stock and the returned money
// averaged, or the base cost when nothing is left) and previousPriceCost.
Json export_return_inventory_data(const Json& lines, const Json& products);

// Deletes the shop's ExportOrders row and its ExportLines rows, then raises
// "Delete_Export_Order" {exportOrder (with its ExportLines), mapProducts,
// inventoryData, shopId, employeeId, time} and "Tax_Cancel_Export_Order"
// {shopId, orderId}. "NOT_EXIST_ORDER" for no such order of the shop. Under
// the caller's lock and transaction. Gives {}.
Result<Json> delete_export_order(DbConn& conn, const Session& session, const std::string& order_id,
                                 std::span<const EventListener> listeners);

}  // namespace mirel
