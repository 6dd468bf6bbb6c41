#pragma once
// Contact listener: the customers' treatment courses follow the sell orders
// (a course per treatment line of a new order, the uses of a course booked;
// both undone when a completed order is cancelled). The contact counters and
// debts that follow the other modules' events are still to come.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/session.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint;
// events it has no work for succeed at once.
Status on_contact_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
