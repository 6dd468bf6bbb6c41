/*
 * Checks typed text against a syntax before converting it, and reports unreadable input through
 * the result: an empty optional for numbers, an empty string or a dropped list entry for phone
 * digits. read_finite_decimal_text takes a strict decimal, while read_grouped_number_text first
 * drops foreign characters and lets is_grouped_number_text decide which mark groups and which one
 * starts the decimals. The phone splitters cut a cell at line breaks, commas and semicolons, then
 * normalise each piece. No state is kept between calls.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii_digit.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

// Numbers, integers and phone numbers read back from the texts people type
// into cells and fields (the second table of text/number_text.hpp).

namespace mirel {

namespace {

// From here up, doubles no longer hold every integer: 2^53 + 1 becomes 2^53. For whole values the
// two tests in use, `<= 2^53 - 1` and `< 2^53`, draw the same line.
constexpr double kTwoPow53 = 9007199254740992.0;

// all_of is true for an empty range, so the empty check is what makes callers reject a missing
// part, as in "5." or ".5".
bool all_reading_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_ascii_digit);
}

// Works on code points, since a space such as U+00A0 takes several bytes in UTF-8 and a byte-wise
// filter could not recognise it.
std::string without_unicode_whitespace(std::string_view text) {
  std::u32string kept;
  for (char32_t c : utf8_to_u32(text))
    if (!is_unicode_whitespace(c)) kept += c;
  return u32_to_utf8(kept);
}

// Optional sign, digits[.digits*] or .digits, optional exponent.
bool is_decimal_syntax(std::string_view t) {
  std::size_t i = 0;
  // Moves `i` past a run of digits and gives the run's length, so a zero means that no digit stood
  // there.
  auto digits = [&] {
    std::size_t start = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    return i - start;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t whole = digits();
  if (whole > 0) {
    if (i < t.size() && t[i] == '.') {
      // The count is ignored here because "5." is accepted; without whole digits, a digit must
      // follow the point, so "." alone fails.
      ++i;
      digits();
    }
  } else {
    if (i >= t.size() || t[i] != '.') return false;
    ++i;
    if (digits() == 0) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Leftover characters fail the whole text: "1.2.3" stops at its second point.
  return i == t.size();
}

// The text reduced to digits , - . with the grouping read: "." groups and
// "," decimals, or "," groups and "." decimals, or a lone "," as decimals.
std::string ungrouped_number_text(std::string text) {
  auto remove = [&](char c) { std::erase(text, c); };
  // The order settles texts with one kind of mark. "1.234" is grouped by points and gives "1234";
  // "1,234" has a single piece before its comma, fails here and passes the next test, also giving
  // "1234"; "12,5" fails both and becomes "12.5".
  if (is_grouped_number_text(text, '.', ',')) {
    remove('.');
    std::ranges::replace(text, ',', '.');
  } else if (is_grouped_number_text(text, ',', '.')) {
    remove(',');
  } else if (text.find(',') != std::string::npos && text.find('.') == std::string::npos) {
    std::ranges::replace(text, ',', '.');
  } else {
    remove(',');
  }
  return text;
}

}  // namespace

std::optional<double> read_finite_decimal_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  // The syntax test comes first so that words such as "inf" or "nan" never reach the parser.
  if (!is_decimal_syntax(trimmed)) return std::nullopt;
  const std::optional<double> value = parse_decimal_number(trimmed);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// NaN fails the first comparison, as it is unequal to itself; infinity passes that one and fails
// the bound.
bool is_exact_integer_value(double value) { return value == std::trunc(value) && std::fabs(value) <= kTwoPow53 - 1; }

bool is_plain_decimal_text(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return all_reading_digits(text);
  // Only the first point splits the text, so a second one lands in the tail and fails the digit
  // test. Both sides need digits, unlike in is_decimal_syntax.
  return all_reading_digits(text.substr(0, dot)) && all_reading_digits(text.substr(dot + 1));
}

bool is_digits_text(std::string_view text) { return all_reading_digits(text); }

bool is_grouped_number_text(std::string_view text, char group, char decimal) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (auto d = text.find(decimal); d != std::string_view::npos) {
    if (!all_reading_digits(text.substr(d + 1))) return false;
    text = text.substr(0, d);
  }
  auto pieces = split_at_any(text, std::string_view(&group, 1));
  if (pieces.size() < 2) return false;
  // The first group has one to three digits and each later one exactly three: "12.345.678" passes,
  // "1234.567" does not.
  if (pieces[0].empty() || pieces[0].size() > 3 || !all_reading_digits(pieces[0])) return false;
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].size() != 3 || !all_reading_digits(pieces[i])) return false;
  return true;
}

std::optional<double> read_grouped_number_text(std::string_view written) {
  std::string text;
  // Currency signs and other marks fall away here: "-1.234,50 đ" leaves "-1.234,50", which is
  // ungrouped to "-1234.50" and read as -1234.5.
  for (char c : without_unicode_whitespace(written))
    if (is_ascii_digit(c) || c == ',' || c == '-' || c == '.') text += c;
  if (text.empty()) return std::nullopt;
  text = ungrouped_number_text(std::move(text));
  std::string_view rest = text;
  if (rest.starts_with('-')) rest.remove_prefix(1);
  // Several commas without a point have all become points by now, so "1,2,3" ends here as "1.2.3".
  // The loop below then rejects a minus anywhere but in front.
  if (rest.empty() || rest == "." || std::ranges::count(rest, '.') > 1) return std::nullopt;
  for (char c : rest)
    if (!is_ascii_digit(c) && c != '.') return std::nullopt;
  auto value = parse_decimal_number(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Reads as far as the digits go and ignores the rest: " -7.9" gives -7. No digits, or a value
// outside int64_t, gives nullopt.
std::optional<std::int64_t> read_integer_prefix(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  std::size_t i = 0;
  while (i < chars.size() && is_unicode_whitespace(chars[i])) ++i;
  bool negative = false;
  if (i < chars.size() && (chars[i] == U'+' || chars[i] == U'-')) negative = chars[i++] == U'-';
  std::string digits;
  while (i < chars.size() && chars[i] >= U'0' && chars[i] <= U'9') digits += char(chars[i++]);
  if (digits.empty()) return std::nullopt;
  // from_chars takes a leading "-" but no "+", so only the minus is put back. Parsing it with the
  // digits lets the lowest int64_t through, whose magnitude alone would overflow.
  if (negative) digits.insert(digits.begin(), '-');
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

Json json_number_integers_below_2_53(double value) {
  if (!std::isfinite(value)) return Json();
  // 5.0 is stored as the integer 5; fractions and larger values stay floats, and non-finite ones
  // have become null above.
  if (value == std::trunc(value) && std::fabs(value) < kTwoPow53) return static_cast<std::int64_t>(value);
  return value;
}

std::string phone_digits_10_to_15(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (is_ascii_digit(c)) digits += c;
  return digits.size() >= 10 && digits.size() <= 15 ? digits : std::string();
}

std::string phone_text_without_whitespace(std::string_view text) {
  if (text.starts_with("...")) return std::string(text);
  return without_unicode_whitespace(text);
}

std::vector<std::string> split_phone_digits_10_to_15(std::string_view text) {
  std::string whole(text);
  // Tested on the whole cell before splitting, so it restores the leading 0 of a lone nine-digit
  // number, which would otherwise fall below the ten-digit minimum.
  if (utf8_to_u32(whole).size() == 9 && !whole.starts_with('0')) whole.insert(whole.begin(), '0');
  std::vector<std::string> phones;
  for (std::string_view piece : split_at_any(whole, "\n,;"))
    if (std::string digits = phone_digits_10_to_15(piece); !digits.empty()) phones.push_back(std::move(digits));
  return phones;
}

std::vector<std::string> split_phone_numbers(std::string_view text) {
  std::vector<std::string> phones;
  for (std::string_view raw : split_at_any(text, "\n,;")) {
    std::string piece;
    for (char c : without_unicode_whitespace(raw))
      if (c != '(' && c != ')' && c != '-' && c != '.') piece += c;
    // Pieces without a digit are dropped, but letters beside digits stay and no length is
    // enforced, unlike in split_phone_digits_10_to_15.
    if (std::ranges::none_of(piece, is_ascii_digit)) continue;
    // A bare "84" counts as the country prefix only at eleven characters: "84123456789" becomes
    // "0123456789", while the nine-digit "841234567" keeps its 84 and gains a leading 0 below.
    if (piece.starts_with("+84")) piece = "0" + piece.substr(3);
    else if (piece.starts_with("84") && utf8_to_u32(piece).size() == 11) piece = "0" + piece.substr(2);
    if (piece.size() == 9 && all_reading_digits(piece)) piece = "0" + piece;
    phones.push_back(std::move(piece));
  }
  return phones;
}

}  // namespace mirel
