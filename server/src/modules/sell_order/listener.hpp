#pragma once
// Sell-order listener: sell orders that follow the other modules' events.
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint;
// events it has no work for succeed at once.
Status on_sell_order_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
