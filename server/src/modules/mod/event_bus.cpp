#include "modules/mod/event_bus.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace mirel {

namespace {

void write_stderr_line(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void emit_event_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                     std::string_view event, const Json& payload) {
  for (const EventListener& listener : listeners) {
    if (auto opened = conn.exec("SAVEPOINT ev"); !opened) {
      // The listener cannot run without its savepoint; say so rather than
      // losing its work without a trace.
      write_stderr_line(fmt::format("Listener {} không mở được savepoint ở sự kiện {}: {}", listener.module, event,
                                    opened.error().text()));
      continue;
    }
    auto result = listener.run(conn, session, event, payload);
    if (result) {
      (void)conn.exec("RELEASE ev");
      continue;
    }
    write_stderr_line(fmt::format("Listener {} lỗi ở sự kiện {}: {}", listener.module, event, result.error().text()));
    (void)conn.exec("ROLLBACK TO ev; RELEASE ev");
  }
}

void emit_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  emit_event_with(LISTENERS, conn, session, event, payload);
}

void emit_event(DbConn& conn, const Session& session, const ModuleEvent& event) {
  emit_event_with(LISTENERS, conn, session, event.name, event.payload);
}

}  // namespace mirel
