/*
 * Reads members of loosely shaped JSON without failing. Lookups by key go through member_or_null,
 * and the text, number and flag readers turn the null it gives for a missing member into their own
 * default.
 */
#include "modules/money/payload_fields.hpp"

#include <cmath>

#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
// Lives as long as the program, so member_or_null can return it by reference.
const Json kNull = nullptr;
}  // namespace

// The result may point into `object`, so it must not outlive it; calling this on a temporary and
// keeping the reference would leave it dangling.
const Json& member_or_null(const Json& object, std::string_view key) {
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string text_member_or_empty(const Json& object, std::string_view key) {
  const Json& value = member_or_null(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

double number_member(const Json& object, std::string_view key) { return read_json_f64(member_or_null(object, key)); }

std::int64_t integer_member(const Json& object, std::string_view key) {
  return saturating_trunc_to_i64(number_member(object, key));
}

bool truthy_member(const Json& object, std::string_view key) { return is_value_truthy(member_or_null(object, key)); }

std::string employee_or_owner(const Json& object, std::string_view key, const Session& session) {
  const Json& value = member_or_null(object, key);
  return value.is_string() ? value.get<std::string>() : session.ownerId;
}

// Keeps an unreadable value apart from a real zero, which number_member cannot do: " 12.5 " gives
// 12.5, "0" gives 0 and "abc" gives none.
std::optional<double> number_if_readable(const Json& value) {
  if (value.is_number() || value.is_boolean()) return read_json_f64(value);
  if (value.is_string()) return parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::int64_t json_value_to_i64(const Json& value) { return saturating_trunc_to_i64(read_json_f64(value)); }

std::optional<Json> first_truthy_value(std::initializer_list<const Json*> values) {
  for (const Json* value : values)
    if (is_json_truthy(value)) return *value;
  return std::nullopt;
}

Json clone_map_with_fields(const Json& object, const std::vector<std::pair<std::string, Json>>& fields) {
  Json out = object.is_object() ? object : Json::object();
  // When a key is listed twice, the later pair wins.
  for (const auto& [key, value] : fields) out[key] = value;
  return out;
}

Json normalize_time_or_keep(const Json& value) {
  auto text = normalize_time_value(value);
  return text ? Json(std::move(*text)) : value;
}

}  // namespace mirel
