/*
 * Writes doubles and JSON values as text, once in plain form for stored keys and once grouped for
 * messages. stringify_json_value sends numbers through format_js_number, and
 * format_amount_for_message falls back to it for NaN and infinities. For finite amounts the
 * message form rounds first, then builds the whole part and the decimals separately.
 */
#include "modules/import_export/js_number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

#include "text/values.hpp"

namespace mirel {

std::string format_js_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Also catches negative zero, which std::to_chars would write with a minus sign.
  if (value == 0) return "0";
  // Fixed notation of the largest and smallest doubles needs about 330
  // characters.
  char buffer[400];
  std::to_chars_result written;
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  }
  if (written.ec != std::errc()) return "NaN";
  // std::to_chars writes no terminating zero, so the length has to come from written.ptr.
  return std::string(buffer, written.ptr);
}

std::string stringify_json_value(const Json& value) {
  if (value.is_null()) return "null";
  // Integers pass through double as well, so above 2^53 neighbours can share a text:
  // 9007199254740993 gives "9007199254740992".
  if (value.is_number()) return format_js_number(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  return dump_json(value);
}

std::string stringify_json_value(const Json* value) { return value ? stringify_json_value(*value) : "null"; }

namespace {

// The digits of n with "." before every digit that has a multiple of three
// digits after it: 1234567 -> "1.234.567".
std::string group_thousands(std::uint64_t n) { return group_digits(std::to_string(n), '.'); }

std::uint64_t saturating_to_u64(double value) {
  // The negated comparison sends NaN to 0 along with negative values.
  if (!(value > 0)) return 0;
  // As a double this literal is 2^64. Casting a value that large to 64 bits is undefined, so it
  // must be caught before the cast.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The three-decimal text of a fraction without its leading "0", its "." and
// its trailing zeros: 0.25 -> "25", 0.05 -> "05", 0 -> "".
std::string decimals_of(double fraction) {
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.3f", fraction);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(std::min(n, 399)) : 0);
  // The "." ends this first strip, so zeros behind it survive: "0.050" becomes ".050", then "050",
  // then "05".
  std::size_t start = text.find_first_not_of('0');
  text.erase(0, start == std::string::npos ? text.size() : start);
  start = text.find_first_not_of('.');
  text.erase(0, start == std::string::npos ? text.size() : start);
  std::size_t end = text.find_last_not_of('0');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

std::string format_amount_for_message(double value) {
  if (!std::isfinite(value)) return format_js_number(value);
  // Rounding before the split lets a carry reach the whole part: 999.9996 becomes 1000000
  // thousandths, so whole is 1000 and no decimals remain.
  const double thousandths = std::round(std::fabs(value) * 1000);  // halves away from zero
  const std::uint64_t whole = saturating_to_u64(std::trunc(thousandths / 1000));
  const std::string decimals = decimals_of(thousandths / 1000 - static_cast<double>(whole));
  std::string out = group_thousands(whole);
  if (!decimals.empty()) out += "," + decimals;
  if (value < 0 && (!decimals.empty() || whole != 0)) out.insert(out.begin(), '-');
  return out;
}

}  // namespace mirel
