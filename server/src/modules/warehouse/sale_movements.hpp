#pragma once
// Stock movements of sell orders: the goods a sale takes out (kind 2), the
// goods an edit brings back and takes out (kind 11) and the goods of a
// cancelled sale coming back (kind 4). Each runs under the caller's lock,
// inside the listener's savepoint, and gives success (also when nothing is
// to be written) or the writer's first error.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "store/db.hpp"

namespace mirel {

// The order's SellLines with their ingredients (two levels) as movement
// lines in the products' own units, one per product key and list (sold
// products first, then ingredients; quantities of a key added up, its last
// classify, ratio and cost kept). Only products whose classify's base-unit
// product keeps stock and has a record in `inventory_data` give a line.
// Actions: 2 and 21 going out, 4 and 41 coming in (`stock_in`).
MovementLines build_order_movement_lines(const Json& sell_lines, const Json& products, const Json& inventory_data,
                                         bool stock_in, const Json& employee_id, const Json& contact_id,
                                         const Json& time);

// The goods-out voucher of a sale in status 4 or 5; other statuses write
// nothing.
Status write_sell_order_stock_out(DbConn& conn, const Json& order, const Json& products, const Json& inventory_data,
                                  const Json& customer);

// The two vouchers of an edit of a sale in status 4 or 5 (Update_Sell_Order):
// goods back first (type 1, lines 11), then goods out (type 0, lines 12).
Status write_sell_order_edit_movements(DbConn& conn, const Json& payload);

// The goods-in voucher of a cancelled delivered or completed sale.
Status write_sell_cancel_movement(DbConn& conn, const Json& payload);

}  // namespace mirel
