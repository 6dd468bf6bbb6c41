#include "text/json_fields.hpp"

#include <cmath>

#include "text/values.hpp"

namespace mirel {

bool is_json_number_like(const Json& value) {
  if (value.is_number()) return true;
  if (!value.is_string()) return false;
  std::string_view text = trim_unicode_whitespace(value.get_ref<const std::string&>());
  if (text.empty()) return false;
  auto number = parse_decimal_number(text);
  return number && std::isfinite(*number);
}

namespace {
template <class Keys>
Json pick_fields(const Json& source, const Keys& keys) {
  Json out = Json::object();
  if (!source.is_object()) return out;
  for (const auto& key : keys) {
    auto it = source.find(key);
    if (it != source.end()) out[std::string(key)] = *it;
  }
  return out;
}
}  // namespace

Json pick_json_fields(const Json& source, std::initializer_list<std::string_view> keys) {
  return pick_fields(source, keys);
}

Json pick_json_fields(const Json& source, const std::vector<std::string>& keys) { return pick_fields(source, keys); }

Json clone_json_array_field(const Json& object, std::string_view key) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_array()) return *it;
  }
  return Json::array();
}

Json object_field_or_empty(const Json& object, std::string_view key) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object()) return *it;
  }
  return Json::object();
}

}  // namespace mirel
