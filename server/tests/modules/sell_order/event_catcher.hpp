#pragma once
// A listener table of the test's own that remembers every event raised
// through it, and the keys of a payload in their order.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"

namespace mirel::test {

// Every event the catching listener saw, in order (cleared by each fixture).
inline std::vector<std::pair<std::string, Json>>& seen() {
  static std::vector<std::pair<std::string, Json>> events;
  return events;
}
inline Status remember(DbConn&, const Session&, std::string_view event, const Json& payload) {
  seen().emplace_back(std::string(event), payload);
  return {};
}
inline const EventListener kListeners[] = {{"test", remember}};

inline std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace mirel::test
