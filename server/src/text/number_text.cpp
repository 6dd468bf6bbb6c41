/*
 * Writes doubles and JSON numbers as plain, amount or quantity text. The money functions split a
 * value into whole part and fraction, group the whole part with "." and put "," before the
 * decimals; grouped_amount_text uses the two marks the other way round. They differ in how they
 * round, where they cap large magnitudes and when they show a minus, so one cannot stand in for
 * another. number_text_saturating supplies the digits for money_text, and number_text_exact those
 * for json_number_text_integers_kept. No state is shared.
 */
#include "text/number_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <system_error>

#include "text/values.hpp"

namespace mirel {

namespace {

// The shortest fixed decimal that reads back the same; fixed notation of the
// largest and smallest doubles needs about 330 characters.
std::string shortest_fixed(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : make_json_number(value).dump();
}

// The shortest round-trip digits of a finite double, written out in fixed
// notation: fmt's shortest form, with any exponent moved into the digits.
std::string fmt_shortest_fixed(double value) {
  std::string text = fmt::format("{}", value);
  const auto e = text.find_first_of("eE");
  if (e == std::string::npos) return text;
  // stoi reads the signed exponent, "+22" or "-07", as it stands.
  const int exponent = std::stoi(text.substr(e + 1));
  std::string mantissa = text.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  int point = 0;  // digits before the decimal point in the mantissa
  bool seen_point = false;
  for (char c : mantissa) {
    if (c == '.') {
      seen_point = true;
      continue;
    }
    digits += c;
    if (!seen_point) ++point;
  }
  // Shifting the point by the exponent leaves three cases. For 1.5e-07 the digits are "15" and the
  // point moves from 1 to -6, giving "0." with six zeros and "15"; for 1.5e+22 it moves to 23, so
  // 21 zeros follow the digits.
  point += exponent;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

std::uint64_t saturating_to_u64(double value) {
  // Written as a negated comparison so that NaN also gives 0. The bound below rounds to 2^64 as a
  // double, and converting a value that large to uint64_t would be undefined.
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The digits of n with "." before every digit that has a multiple of three
// digits after it: 1234567 -> "1.234.567".
std::string dot_grouped(std::uint64_t n) { return group_digits(std::to_string(n), '.'); }

// The three-decimal text of a fraction without its leading "0", its "." and
// its trailing zeros: 0.25 -> "25", 0.05 -> "05", 0 -> "".
std::string three_decimals_of(double fraction) {
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.3f", fraction);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(std::min(n, 399)) : 0);
  // Zeros go first and the point second, so zeros behind the point survive: "0.050" becomes
  // ".050", "050" and then "05". Stripping both characters in one pass would leave "5", ten times
  // too much.
  std::size_t start = text.find_first_not_of('0');
  text.erase(0, start == std::string::npos ? text.size() : start);
  start = text.find_first_not_of('.');
  text.erase(0, start == std::string::npos ? text.size() : start);
  std::size_t end = text.find_last_not_of('0');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// ---- plain numbers ----

std::string number_text_saturating(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The integer route also turns -0.0 into "0". A whole value such as 1e20 does not fit int64_t
  // and is left to saturating_trunc_to_i64, where number_text_exact writes its digits.
  if (std::fabs(value) < 1e21 && value == std::trunc(value)) return std::to_string(saturating_trunc_to_i64(value));
  return shortest_fixed(value);
}

std::string number_text_exact(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Catches -0.0 too, which to_chars would write as "-0".
  if (value == 0) return "0";
  char buffer[400];
  std::to_chars_result written;
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  }
  if (written.ec != std::errc()) return "NaN";
  return std::string(buffer, written.ptr);
}

// Writes 5.0 as "5" where the JSON text would be "5.0". Fractions keep their JSON form, and
// infinities and NaN come out as null.
std::string number_text_whole_as_integer(double value) {
  if (std::isfinite(value) && value == std::trunc(value)) return std::to_string(saturating_trunc_to_i64(value));
  return dump_json(Json(value));
}

// ---- JSON numbers ----

std::string json_number_text_integers_kept(const Json& number) {
  if (number.is_number_integer()) {
    // is_number_integer is true for unsigned values as well. Those above the int64_t maximum go
    // through double, so their digits are those of the nearest double.
    if (number.is_number_unsigned() &&
        number.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return number_text_exact(number.get<double>());
    return std::to_string(number.get<std::int64_t>());
  }
  return number_text_exact(number.get<double>());
}

std::string json_number_text_for_display(const Json& number) {
  if (number.is_number_integer() && !number.is_number_unsigned()) return std::to_string(number.get<std::int64_t>());
  if (number.is_number_unsigned()) {
    const auto u = number.get<std::uint64_t>();
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Unsigned values stop at the int64_t maximum, 9223372036854775807.
    return std::to_string(u > max ? max : u);
  }
  const double d = number.get<double>();
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (std::fabs(d) < 1e21 && d == std::trunc(d)) return std::to_string(saturating_trunc_to_i64(d));
  return fmt_shortest_fixed(d);
}

// ---- amounts ----

std::string money_text(double value) {
  // No rounding takes place: every decimal of the shortest form is kept, so -1234.5 gives
  // "-1.234,5".
  std::string text = number_text_saturating(value);
  std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  bool negative = !whole.empty() && whole.front() == '-';
  // The sign comes off before grouping and is put back afterwards, so group_digits gets the whole
  // part without it.
  whole.erase(0, whole.find_first_not_of('-') == std::string::npos ? whole.size() : whole.find_first_not_of('-'));
  const std::string grouped = group_digits(whole, '.');
  std::string out = negative ? "-" + grouped : grouped;
  if (point != std::string::npos) out += "," + fraction;
  return out;
}

std::string money_text_three_places(double value) {
  if (!std::isfinite(value)) return number_text_exact(value);
  // Rounding before the split lets a carry reach the whole part: 1.9996 becomes 2000 thousandths
  // and then "2".
  const double thousandths = std::round(std::fabs(value) * 1000);  // halves away from zero
  const std::uint64_t whole = saturating_to_u64(std::trunc(thousandths / 1000));
  const std::string decimals = three_decimals_of(thousandths / 1000 - static_cast<double>(whole));
  std::string out = dot_grouped(whole);
  if (!decimals.empty()) out += "," + decimals;
  // The minus is tied to what is left after rounding, so -0.0004 gives "0" and not "-0".
  if (value < 0 && (!decimals.empty() || whole != 0)) out.insert(out.begin(), '-');
  return out;
}

std::string money_text_two_places(double value) {
  if (std::isnan(value)) return "0";
  const double hundredths = std::round(std::fabs(value) * 100);  // halves away from zero
  const std::uint64_t whole = saturating_to_u64(std::trunc(hundredths / 100));
  // The subtraction leaves binary noise: for 1234.56 it gives slightly less than 0.56, and a bare
  // cast would make 55 of it. The second rounding restores 56, and the clamp keeps the result
  // within two digits.
  const double cents = std::min(99.0, std::max(0.0, std::round((hundredths / 100 - static_cast<double>(whole)) * 100)));
  std::string out = dot_grouped(whole);
  if (cents != 0) {
    std::string digits = fmt::format("{:02}", static_cast<int>(cents));
    // Only a trailing zero goes: 50 cents become ",5", while 5 cents stay ",05".
    if (digits.back() == '0') digits.pop_back();
    out += "," + digits;
  }
  if (value < 0 && (cents != 0 || whole != 0)) out.insert(out.begin(), '-');
  return out;
}

std::string money_text_six_then_three(double value) {
  constexpr double kLimit = 9223372036854775807.0;
  double m = std::fabs(value);
  double whole = std::trunc(m);
  double fraction = m - whole;
  if (fraction != 0) fraction = round6(fraction);
  std::string places;
  if (fraction > 0) {
    places = fmt::format("{:.3f}", fraction);  // "0.250"; "1.000" when it carries
    // A leading "1" means that the fraction rounded up to a full unit: 2.9996 formats its fraction
    // as "1.000", so the whole part becomes 3 and no decimals are shown.
    if (places.front() == '1') {
      whole += 1;
      places.clear();
    } else {
      std::string_view v = places;
      v.remove_prefix(v.find_first_not_of('0'));               // ".250"
      v = v.substr(0, v.find_last_not_of('0') + 1);            // ".25"
      if (!v.empty() && v.front() == '.') v.remove_prefix(1);  // "25"
      places = std::string(v);
    }
  }
  // The limit is 2^63 once rounded to a double. Larger, infinite and NaN whole parts take the
  // int64_t maximum instead of a cast that could be undefined.
  auto digits = whole >= kLimit || !std::isfinite(whole) ? static_cast<std::uint64_t>(INT64_MAX)
                                                         : static_cast<std::uint64_t>(whole);
  std::string out = dot_grouped(digits);
  if (!places.empty()) out += "," + places;
  return value < 0 ? "-" + out : out;
}

std::string money_text_balance(double value) {
  double magnitude = std::fabs(value);
  double whole_part = std::trunc(magnitude);
  // The bound is 2^64, the first magnitude that uint64_t cannot hold; from there on the whole part
  // shows as the uint64_t maximum.
  std::uint64_t whole = whole_part >= 1.8446744073709552e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole_part);
  std::string out = dot_grouped(whole);
  double thousandths = std::round((magnitude - whole_part) * 1000.0);
  if (thousandths != 0) {
    std::string fraction = fmt::format("{:03}", static_cast<std::int64_t>(thousandths));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += "," + fraction;
  }
  if (value < 0) out = "-" + out;
  return out;
}

std::string grouped_amount_text(double value) {
  std::string text;
  // 9.2e18 lies just under 2^63, so the cast stays in range. Larger whole values and fractions are
  // written by to_chars in fixed notation.
  if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.2e18) {
    text = std::to_string(static_cast<std::int64_t>(value));
  } else {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    text = res.ec == std::errc() ? std::string(buf, res.ptr) : fmt::format("{}", value);
  }
  std::string sign;
  if (!text.empty() && text.front() == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  std::string integer = text, fraction;
  if (auto dot = text.find('.'); dot != std::string::npos) {
    integer = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  // The sign was set aside so that only the integer part is grouped: -1234567.5 gives
  // "-1,234,567.5".
  std::string out = sign + group_digits(integer, ',');
  if (text.find('.') != std::string::npos) out += "." + fraction;
  return out;
}

std::string quantity_text_three_places(double value) {
  if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.2e18)
    return std::to_string(static_cast<std::int64_t>(value));
  std::string text = fmt::format("{:.3f}", value);
  // Zeros may go only behind a point. 2.5 turns from "2.500" into "2.5", and 1.9999 from "2.000"
  // into "2", losing the bare point as well.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace mirel
