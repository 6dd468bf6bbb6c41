#pragma once
// The stored half of an order edit: the new lines, the payments cut back to
// a lower total, the order row, and Update_Sell_Order for the listeners
// (stock, money books, contacts, reports), which book what follows from it.
// Runs under the caller's lock and inside the caller's transaction; the
// caller rolls everything back on an error.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/update_records.hpp"
#include "store/db.hpp"

namespace mirel {

// Stores the edit and raises Update_Sell_Order to `listeners`; gives
// {order: the new order record}. The edit's lines are rewritten in place
// (ids, owner keys). Store errors come back unchanged.
Result<Json> store_sell_order_edit(DbConn& conn, const Session& session, SellOrderEdit& edit,
                                   std::span<const EventListener> listeners);

}  // namespace mirel
