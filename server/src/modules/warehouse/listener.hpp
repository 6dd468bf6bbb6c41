#pragma once
// Warehouse listener: every event of another module that moves goods leaves
// its stock vouchers (WareHouses with their WareHouseLines). It reads only the
// payload (shop, employee, time and stock figures travel in it) and changes
// no product: the product listener, which runs first, keeps the stock.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint
// "ev"; the session is not used. Names it has no step for (compared byte for
// byte) succeed at once; otherwise the result of the event's step, whose
// first store error ends the event (the bus then undoes all of it).
Status on_warehouse_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
