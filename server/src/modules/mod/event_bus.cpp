#include "modules/mod/event_bus.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "base/log_line.hpp"

namespace mirel {

void emit_event_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                     std::string_view event, const Json& payload) {
  for (const EventListener& listener : listeners) {
    // Through Savepoint, which also forgets the rows the store keeps when a
    // listener is rolled back.
    auto savepoint = Savepoint::open(conn, "ev");
    if (!savepoint) {
      // The listener cannot run without its savepoint; say so rather than
      // losing its work without a trace.
      write_log_line(stderr, fmt::format("Listener {} không mở được savepoint ở sự kiện {}: {}", listener.module, event,
                                         savepoint.error().text()));
      continue;
    }
    auto result = listener.run(conn, session, event, payload);
    if (result) {
      (void)savepoint->release();
      continue;
    }
    write_log_line(stderr, fmt::format("Listener {} lỗi ở sự kiện {}: {}", listener.module, event, result.error().text()));
    savepoint->rollback();
  }
}

void emit_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  emit_event_with(LISTENERS, conn, session, event, payload);
}

void emit_event(DbConn& conn, const Session& session, const ModuleEvent& event) {
  emit_event_with(LISTENERS, conn, session, event.name, event.payload);
}

}  // namespace mirel
