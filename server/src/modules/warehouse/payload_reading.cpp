/*
 * Turns JSON values of uncertain type into numbers, integers, text or copies without reporting
 * errors. payload_number holds the number rules, and the integer and field readers go through it,
 * so a change there reaches them too.
 */
#include "modules/warehouse/payload_reading.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

double payload_number(const Json* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_string()) {
    auto parsed = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
    // NaN keeps unreadable text apart from a real 0; a caller that stores the number can pass it
    // through finite_or_null.
    return parsed ? *parsed : std::numeric_limits<double>::quiet_NaN();
  }
  return 0.0;
}

double payload_number_field(const Json& object, const char* key) { return payload_number(member_of(object, key)); }

// 2.9 gives 2 and -2.9 gives -2; unreadable text ends as 0 here, so the NaN mark is lost.
std::int64_t payload_integer(const Json* value) { return saturating_trunc_to_i64(payload_number(value)); }

std::string stringify_json_value_in_warehouse(const Json* value) {
  if (value == nullptr || value->is_null()) return "null";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return json_number_text_integers_kept(*value);
  // Booleans, lists and objects get here.
  return value->dump();
}

// A missing key gives the four letters "null", not an empty text, so testing for empty does not
// detect absence.
std::string payload_text_field(const Json& object, const char* key) {
  return stringify_json_value_in_warehouse(member_of(object, key));
}

Json payload_copy(const Json& object, const char* key) {
  const Json* value = member_of(object, key);
  return value == nullptr ? Json(nullptr) : *value;
}

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace mirel
