#pragma once
// The product listener's steps for sell orders: the quantities tied up in
// orders by status (2 confirmed -> noReservation, 4 delivering ->
// noDelivering, 5 received -> noSold), counted in the unit of each line's
// own row with no ratio conversion, and the stock after-values of the
// order's inventoryData when goods leave or come back (status 4 and 5).
// A status change also undoes the stock of the goods-debt entries it
// cancelled or deleted.
//
// Run by the product listener under the raising handler's lock, inside its
// transaction and the bus's savepoint; the first store error is returned and
// the bus rolls the earlier writes back. Malformed payload parts mean fewer
// writes, never an error.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// {order {statusOfOrder, SellLines}, mapProducts, inventoryData}.
Status apply_created_sell_order(DbConn& conn, const Json& payload);
// {oldOrder, newOrder, changedData {SellLines}, inventoryData,
// mapOldProducts, mapNewProducts}: the counter moves by the netted change of
// each product's quantity (a product with no net change is not written).
Status apply_updated_sell_order(DbConn& conn, const Json& payload);
// {oldStatus, newStatus, order {SellLines}, mapProducts, inventoryData} and
// the goods-debt lists of reverse_canceled_debt_goods_stock.
Status apply_sell_order_status_change(DbConn& conn, const Json& payload);

}  // namespace mirel
