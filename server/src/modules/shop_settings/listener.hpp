#pragma once
// Shop-settings listener: the Shops row's running counters (contacts, orders
// and repairs by state, imports, product rows by stock state, stock quantity
// and value, goods arriving, opening debts), the contacts' birthday rows and
// the campaigns' use counts follow the other modules' events.
#include <string_view>

#include "base/api_error.hpp"
#include "base/session.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint;
// events it has no work for (names compare exactly) succeed at once. The
// shop id always comes from the payload, never from the session. An error leaves the counters to the
// bus's rollback.
Status on_shop_settings_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
