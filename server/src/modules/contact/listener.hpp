#pragma once
// Contact listener: customers and suppliers follow every order. Sell and
// rent orders move a customer's order counters, visits, spending and last
// visit, reward points (with their history), promotion use counts, return
// reminder and buying period, last completed order and treatment courses;
// shipping addresses are remembered. Import orders move the supplier
// counters, merged and split pre-orders and picked-up rentals the pre-order
// counters, and deleted contact groups and labels leave the contacts.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/session.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's
// savepoint; only the session's shop id is read. The event name is matched
// byte for byte; other events succeed at once. The first store error of an
// event's steps ends it and is handed back, so the bus undoes its writes.
Status on_contact_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
