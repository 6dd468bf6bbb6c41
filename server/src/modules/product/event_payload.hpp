#pragma once
// How the product listener reads the payloads of other modules' events. The
// raisers build the payloads; the listener never fails on their shape: a
// missing or malformed part reads as missing, zero or empty and leads to
// fewer writes, never to an error.
//
//   value                      present_number   whole_number   key_text
//   12 / 2.5                   12 / 2.5         12 / 2         "12" / "2.5"
//   " 30 " (text)              30               30             " 30 "
//   "abc"                      none             0              "abc"
//   true                       none             1              "true"
//   null / missing             none             0              "null"
//
// Numbers by read_json_f64 and flags by is_json_truthy (text/values.hpp);
// a text field that must be a text (shopId, classifyId for the writers)
// by text_member, which gives the empty text for anything else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

// A JSON number, or a text that reads as a decimal number once trimmed of
// white space; none for anything else.
inline std::optional<double> present_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return read_json_f64(*value);
  if (value->is_string()) return parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
  return std::nullopt;
}
inline std::optional<double> present_number_field(const Json& object, std::string_view key) {
  return present_number(member_of(object, key));
}

// Statuses and types: read_json_f64 cut toward zero (saturating; NaN 0).
inline std::int64_t whole_number_field(const Json& object, std::string_view key) {
  return saturating_trunc_to_i64(number_field(object, key));
}

// The text a value names a product or variant by in the payload's maps: a
// text as itself, a whole number as its digits, a missing value "null".
inline std::string key_text(const Json* value) { return json_text_whole_as_integer(value); }
inline std::string key_text_field(const Json& object, std::string_view key) { return key_text(member_of(object, key)); }

// The object under the key, or a shared null when it is not an object.
inline const Json& object_or_null(const Json& object, std::string_view key) {
  const Json& value = field_or_null(object, key);
  static const Json null_value;
  return value.is_object() ? value : null_value;
}

}  // namespace mirel
