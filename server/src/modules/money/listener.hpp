#pragma once
// Money listener: cash book, pay book and goods-debt entries that follow the other modules' events. It may raise
// further events through emit_event.
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs the steps of the event (listener_table) in order, each in its own
// "money_ev" savepoint with one PayBookChanges shared by the event's steps;
// a step that fails is logged and rolled back, the entries it added to the
// changes are dropped with it, and the next step runs. Always succeeds:
// the raising handler never sees a failed step. A name it does not follow
// reads and writes nothing. Runs under the raising handler's database lock,
// inside the bus's savepoint.
Status on_money_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
