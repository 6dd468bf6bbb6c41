#pragma once
// Records and bodies are JSON objects whose member order is kept.
#include <nlohmann/json.hpp>

namespace mirel {
using Json = nlohmann::ordered_json;

// Compact UTF-8 text with non-ASCII characters left unescaped; invalid
// UTF-8 inside strings is replaced rather than thrown on.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace mirel
