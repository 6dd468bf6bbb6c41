#pragma once
// A listener table of the test's own, `kRecorder`, that records every event
// raised through it, in order, for tests that read the payloads an operation
// raises; and the keys of a payload in their order. Each test clears
// `recorded_events()` before the operation it watches.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"

namespace mirel::test {

// Every event the recording listener saw, in order.
inline std::vector<ModuleEvent>& recorded_events() {
  static std::vector<ModuleEvent> events;
  return events;
}

inline Status record_event(DbConn&, const Session&, std::string_view event, const Json& payload) {
  recorded_events().push_back(ModuleEvent{std::string(event), payload});
  return {};
}

inline const EventListener kRecorder[] = {{"recorder", record_event}};

// The member names of a JSON object in their order.
inline std::vector<std::string> payload_keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace mirel::test
