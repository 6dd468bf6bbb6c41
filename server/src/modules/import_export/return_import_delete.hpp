#pragma once
// Deleting a return to a supplier: its row and lines go, its goods come
// back into stock at their variant's current cost, the import order it
// returned goods of gets its return level back, and an order whose recall
// made it forgets it. The listeners put the stock back and close the
// return's debt entry.
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// Deletes the shop's return (body checked by check_delete_import_order_body)
// and raises kCancelReturnImport {time, employeeId, returnOrder (the detail
// as it stood), mapProducts, inventoryData, shop, customer, contextData}.
// Gives {time}, the same time the event carries. Refusals, all before any
// write, in this order: "NOT_EXIST_ORDER" (no such row of the shop, or not a
// return), INVALID_DATA (status other than 7), "NOT_EXIST_CUSTOMER" (its
// supplier is no contact of the shop, active or not), "NOT_EXIST_PRODUCT"
// (a line's product is not an active product of the shop; the message names
// each such product "{name} đã bị xóa" when its row can be read),
// "CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY" (money was paid against its
// debt entry and the supplier is active), not auth (no Shops row). The
// parent order's returnLevel becomes 0 when this was its only return, else
// 1. The return's OrderPays rows stay. The caller holds the database lock
// and an open transaction and commits on success.
Result<Json> delete_return_import(DbConn& conn, const Session& session, const std::string& order_id,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
