/*
 * Compares two JSON values by their kinds, bringing a number and a text to one numeric comparison
 * before falling back on exact equality.
 */
#include "text/json_compare.hpp"

#include <string>

#include "text/values.hpp"

namespace mirel {

bool json_values_loosely_equal(const Json& a, const Json& b) {
  // Whole numbers past 2^53 can meet in one double: 9007199254740993 equals 9007199254740992 here.
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_number() && b.is_string()) {
    auto v = parse_decimal_number(trim_unicode_whitespace(b.get_ref<const std::string&>()));
    return v && *v == a.get<double>();
  }
  // Swapped once, the pair lands in the case above, so the recursion ends there.
  if (a.is_string() && b.is_number()) return json_values_loosely_equal(b, a);
  return a == b;
}

}  // namespace mirel
