#include "text/values.hpp"

#include <openssl/rand.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/api_error.hpp"
#include "text/ascii_digit.hpp"
#include "text/codes.hpp"

namespace mirel {
namespace {

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The decoded code point at `i` and its length in bytes; invalid sequences
// give no code point.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return std::nullopt;
  }
  char32_t cp = b0 & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  len = n;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}


}  // namespace

std::optional<double> parse_decimal_number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view body = text.substr(i);
  if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_ignore_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++int_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  // from_chars takes no leading '+'.
  std::string_view number = text;
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  if (ec == std::errc() && end == number.data() + number.size()) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of the double range: tell overflow from underflow by the decimal
  // magnitude (position of the first significant digit plus the exponent).
  const std::size_t e_pos = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e_pos);
  long long exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view ex = number.substr(e_pos + 1);
    bool neg = false;
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
      neg = ex[0] == '-';
      ex.remove_prefix(1);
    }
    for (char c : ex) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) break;
    }
    if (neg) exponent = -exponent;
  }
  long long magnitude = 0;
  const std::size_t point = mantissa.find('.');
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
  if (point == std::string_view::npos || first < point)
    magnitude = static_cast<long long>((point == std::string_view::npos ? mantissa.size() : point) - first);
  else
    magnitude = -static_cast<long long>(first - point - 1);
  const bool overflow = magnitude + exponent > 0;
  const double result = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -result : result;
}

std::vector<std::string_view> split_at_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 1;
    auto cp = decode_at(text, begin, len);
    if (!cp || !is_white_space(*cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t len = 1;
    auto cp = decode_at(text, start, len);
    if (!cp || start + len != end || !is_white_space(*cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_json_truthy(const Json* value) {
  if (!value) return false;
  switch (value->type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value->get<bool>();
    case Json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value->get<double>() != 0.0;
    case Json::value_t::string:
      return !value->get_ref<const std::string&>().empty();
    default:
      return true;  // arrays, objects, binary
  }
}

double read_json_f64(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::string: {
      auto v = parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
      return v ? *v : 0.0;
    }
    default:
      return 0.0;
  }
}

Json make_json_number(double value) {
  if (!std::isfinite(value)) return nullptr;
  if (value == std::trunc(value) && std::fabs(value) < 9e15) return Json(static_cast<std::int64_t>(value));
  return Json(value);
}

Json make_json_total(double value) { return std::isfinite(value) ? make_json_number(value) : Json(value); }

bool is_within_amount_bound(double value) { return std::fabs(value) <= kMaxAmount; }

bool holds_number_beyond(const Json& value, double max_magnitude) {
  if (value.is_number()) {
    const double number = value.get<double>();
    return !std::isfinite(number) || std::fabs(number) > max_magnitude;
  }
  if (!value.is_structured()) return false;
  return std::any_of(value.begin(), value.end(),
                     [max_magnitude](const Json& item) { return holds_number_beyond(item, max_magnitude); });
}

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

double round6(double value) {
  if (!std::isfinite(value) || value == std::trunc(value)) return value;
  return std::round(value * 1000000.0) / 1000000.0;
}

bool amounts_agree(double a, double b) { return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 0.000001; }

namespace {

// Powers of ten are exact doubles up to 10^22.
constexpr int kMostDecimals = 22;

double power_of_ten(int places) {
  double scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  return scale;
}

// The value counted in units of 1 / scale, when there are at most
// kMaxAmount of them: within that bound the product is off by far less than
// half a unit, so rounding gives the exact count of a value written with
// those decimals.
std::optional<double> units_at(double value, double scale) {
  const double scaled = value * scale;
  if (!(std::fabs(scaled) <= kMaxAmount)) return std::nullopt;
  return std::round(scaled);
}

// The fewest decimals that read back as the value, or none (not finite, or
// too many decimals for its size).
std::optional<int> decimal_places(double value) {
  double scale = 1;
  for (int places = 0; places <= kMostDecimals; ++places, scale *= 10) {
    const std::optional<double> units = units_at(value, scale);
    if (!units) return std::nullopt;
    if (*units / scale == value) return places;
  }
  return std::nullopt;
}

}  // namespace

double quantity_sum(double a, double b) {
  const std::optional<int> a_places = decimal_places(a);
  const std::optional<int> b_places = decimal_places(b);
  if (!a_places || !b_places) return a + b;
  const double scale = power_of_ten(std::max(*a_places, *b_places));
  const std::optional<double> a_units = units_at(a, scale);
  const std::optional<double> b_units = units_at(b, scale);
  if (!a_units || !b_units) return a + b;
  // Both counts are at most kMaxAmount, so their sum is an exact double and
  // the one division rounds to the double nearest the decimal sum.
  return (*a_units + *b_units) / scale;
}

double quantity_left(double had, double taken) { return quantity_sum(had, -taken); }

double quantity_times(double quantity, double factor) {
  const std::optional<int> q_places = decimal_places(quantity);
  const std::optional<int> f_places = decimal_places(factor);
  if (!q_places || !f_places || *q_places + *f_places > kMostDecimals) return quantity * factor;
  const double q_units = std::round(quantity * power_of_ten(*q_places));
  const double f_units = std::round(factor * power_of_ten(*f_places));
  const double units = q_units * f_units;
  // Below 2^53 every whole double is exact, so the count of units is.
  if (!(std::fabs(units) < 9007199254740992.0)) return quantity * factor;
  return units / power_of_ten(*q_places + *f_places);
}

std::int64_t saturating_trunc_to_i64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> parse_signed_integer_text(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars reads "-" but not "+"
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t saturating_page_offset(std::int64_t page_index, std::int64_t page_size) {
  if (page_index <= 0 || page_size <= 0) return 0;
  if (page_index > std::numeric_limits<std::int64_t>::max() / page_size)
    return std::numeric_limits<std::int64_t>::max();
  return page_index * page_size;
}

std::int64_t saturating_page_number_offset(std::int64_t page_number, std::int64_t page_size) {
  // page_number - 1 cannot overflow once page_number is above 0.
  return page_number <= 1 ? 0 : saturating_page_offset(page_number - 1, page_size);
}

double usable_unit_ratio(double ratio) { return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0; }

double unit_ratio_of(const Json& row) {
  if (!row.is_object()) return 1.0;
  auto it = row.find("ratioToBaseUnit");
  return usable_unit_ratio(it == row.end() ? 0.0 : read_json_f64(*it));
}

std::string generate_uuid() {
  std::array<unsigned char, 16> bytes{};
  fill_random_bytes(bytes.data(), bytes.size());
  return format_uuid(bytes, 4);
}

std::string group_digits(std::string_view digits, char separator) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace mirel
