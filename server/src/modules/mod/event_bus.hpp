#pragma once
// The event bus: handlers raise named events, and every module's listener
// sees each one, in a fixed order, inside a savepoint of its own.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// A named event with its payload (members depend on the event).
struct ModuleEvent {
  std::string name;
  Json payload;
};

// One entry of the listener table: the module name used in log lines and the
// module's listener, `on_<module>_event` in modules/<module>/listener.hpp.
struct EventListener {
  using Fn = Status (*)(DbConn& conn, const Session& session, std::string_view event, const Json& payload);
  std::string_view module;
  Fn run;
};

// The ten module listeners in the order the bus calls them. The table of
// every module is defined on the top floor (lib/listeners.cpp), so the bus
// includes no module; it is a constant, ready before any code runs, so tests
// and benchmarks that never start the server raise through it too.
extern const std::array<EventListener, 10> LISTENERS;

// Hands the event to every listener of LISTENERS. The caller holds the
// database lock for the whole call; the bus opens no transaction of its own,
// so listener work commits or rolls back with the caller's. A failing listener
// is rolled back to its savepoint and logged on standard error; the caller
// never sees it.
void emit_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);
void emit_event(DbConn& conn, const Session& session, const ModuleEvent& event);

// The same walk over a listener table of the caller's choosing.
void emit_event_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                     std::string_view event, const Json& payload);

// An operation that takes the listener table last (tests pass their own),
// called with LISTENERS: the form the handler road calls, for a route that
// raises to every module's listener.
//   g.post("/product/createGroup", write_handler(json_body(checked_create_body),
//                                                to_every_listener<create_product_group>));
template <auto Operation>
inline constexpr auto to_every_listener =
    [](DbConn& conn, const Session& session, const auto& input) { return Operation(conn, session, input, LISTENERS); };

}  // namespace mirel
