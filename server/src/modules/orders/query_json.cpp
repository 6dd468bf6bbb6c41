#include "modules/orders/query_json.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "modules/orders/values.hpp"
#include "text/values.hpp"

namespace mirel {

Json convert_query_to_json(const QueryParams& query) {
  Json out = Json::object();
  for (const auto& [name, value] : query.first) out[name] = value;
  return out;
}

std::optional<double> read_int_prefix_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  const std::optional<std::string> text = format_json_scalar(*it);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(*text);
  std::size_t end = 0;
  if (end < trimmed.size() && (trimmed[end] == '+' || trimmed[end] == '-')) ++end;
  const std::size_t digits_from = end;
  while (end < trimmed.size() && trimmed[end] >= '0' && trimmed[end] <= '9') ++end;
  if (end == digits_from) return std::numeric_limits<double>::quiet_NaN();
  // strtod reads the sign and digits alone; a long run of digits still
  // reads as the nearest double.
  return std::strtod(std::string(trimmed.substr(0, end)).c_str(), nullptr);
}

}  // namespace mirel
