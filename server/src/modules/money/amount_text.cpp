/*
 * Turns an amount into grouped Vietnamese text. The absolute value is split into whole part and
 * fraction, each is written on its own, and the sign goes in front last.
 */
#include "modules/money/amount_text.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "modules/money/payload_fields.hpp"
#include "text/values.hpp"

namespace mirel {

std::string group_thousands(unsigned long long value) { return group_digits(std::to_string(value), '.'); }

std::string format_amount_text(double x) {
  constexpr double kLimit = 9223372036854775807.0;
  double m = std::fabs(x);
  double whole = std::trunc(m);
  double fraction = m - whole;
  if (fraction != 0) fraction = round6(fraction);
  std::string places;
  if (fraction > 0) {
    places = fmt::format("{:.3f}", fraction);  // "0.250"; "1.000" when it carries
    // Three places can round up to a full unit: 0.9996 prints as "1.000", so 1.9996 becomes 2 with
    // no decimals.
    if (places.front() == '1') {
      whole += 1;
      places.clear();
    } else {
      std::string_view v = places;
      v.remove_prefix(v.find_first_not_of('0'));               // ".250"
      // For 0.0004 the text "0.000" shrinks to ".000", then "." and then nothing, so no comma is
      // written.
      v = v.substr(0, v.find_last_not_of('0') + 1);            // ".25"
      if (!v.empty() && v.front() == '.') v.remove_prefix(1);  // "25"
      places = std::string(v);
    }
  }
  // Converting a double outside the integer's range is undefined, so huge, infinite and NaN values
  // take the largest value instead.
  auto digits = whole >= kLimit || !std::isfinite(whole) ? static_cast<unsigned long long>(INT64_MAX)
                                                         : static_cast<unsigned long long>(whole);
  std::string out = group_thousands(digits);
  if (!places.empty()) out += "," + places;
  return x < 0 ? "-" + out : out;
}

}  // namespace mirel
