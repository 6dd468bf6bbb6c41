#pragma once
// Sell-order listener: sell orders, and the import orders and lines that
// share their contacts and payments, following the other modules' events:
// pay-book payments and their cancel, debt clearing and its cancel, contact
// merges and edits, and goods-debt multi-recalls and their cancel.
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint;
// events it has no work for (names compared byte for byte) succeed at once.
// The shop comes from each payload, never from the session. The first
// failure of a step is returned unchanged, and the bus rolls the event back.
Status on_sell_order_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
