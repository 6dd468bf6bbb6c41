/*
 * Turns the time texts a client sends into canonical time text by trying one reading after
 * another, and shifts RFC 3339 times by seconds. Epoch numbers and browser dates both come down to
 * UTC milliseconds, which format_time_millis writes out or refuses. The browser reader expects its
 * text already cut before the zone name and with the plus sign restored, which normalize_time_text
 * does first.
 */
#include "text/client_time.hpp"

#include <array>
#include <cmath>

#include "base/json.hpp"
#include "text/time.hpp"
#include "text/time_cursor.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Looks at the characters only: "1.2.3" or a lone "+" passes, and whether it is a number is left
// to the parse that follows.
bool is_millis_shape(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = i == 0 && (c == '+' || c == '-');
    if (!sign && c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// The index of `name` in `names` (0-based), or -1.
template <std::size_t N>
int name_index(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Two digits of a field at most `max`: their number, else none.
std::optional<std::int64_t> two_digits_at_most(TimeTextCursor& c, std::int64_t max) {
  const std::optional<std::int64_t> value = c.digits(2, 2);
  if (!value || *value > max) return std::nullopt;
  return value;
}

// Goes through the fixed layout part by part and gives none at the first mismatch. Names match in
// this exact case only.
std::optional<std::int64_t> read_browser_date(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  TimeTextCursor c(text);
  const int weekday = name_index(kWeekdays, c.take(3));
  if (weekday < 0 || !c.eat(' ')) return std::nullopt;
  const int month = name_index(kMonths, c.take(3));
  if (month < 0 || !c.eat(' ')) return std::nullopt;
  const std::optional<std::int64_t> day = c.digits(2, 2);
  if (!day || !c.eat(' ')) return std::nullopt;
  const std::optional<std::int64_t> year = c.digits(4, 4);
  if (!year || !c.eat(' ')) return std::nullopt;
  const std::optional<std::int64_t> hour = two_digits_at_most(c, 23);
  if (!hour || !c.eat(':')) return std::nullopt;
  const std::optional<std::int64_t> minute = two_digits_at_most(c, 59);
  if (!minute || !c.eat(':')) return std::nullopt;
  // 60 admits a leap second, which the sum below counts as second 0 of the next minute.
  const std::optional<std::int64_t> second = two_digits_at_most(c, 60);
  if (!second || !c.eat(" GMT")) return std::nullopt;
  // The offset's minutes are checked, its hours are not.
  const std::optional<WrittenOffset> offset = c.offset(OffsetForm::HoursMinutes);
  if (!offset || offset->minutes > 59 || !c.done()) return std::nullopt;

  // Day and year have only been checked for their digit count so far; this keeps a date such as 31
  // February out of the day arithmetic.
  if (!is_calendar_date(*year, month + 1, *day)) return std::nullopt;
  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(month + 1), static_cast<unsigned>(*day));
  if (weekday_of_days(days) != static_cast<unsigned>(weekday)) return std::nullopt;
  // The written clock time is counted as if it were UTC, then the offset is taken off: "Mon Jan 01
  // 2024 07:00:00 GMT+0700" is day 19723, so 1704092400 local seconds, less 25200 gives
  // 1704067200000 ms.
  const std::int64_t local_seconds = days * 86'400 + *hour * 3600 + *minute * 60 + *second;
  return (local_seconds - offset->seconds()) * 1000;
}

std::string gmt_space_as_plus(std::string_view text) {
  std::string out(text);
  // Replaces one character by one, so the length holds and the search can go on 4 further. "GMT
  // 0700" becomes "GMT+0700"; a text that kept its plus has no "GMT " there and stays as it is.
  for (std::size_t at = out.find("GMT "); at != std::string::npos; at = out.find("GMT ", at + 4)) out[at + 3] = '+';
  return out;
}

}  // namespace

std::optional<std::string> normalize_time_text(std::string_view text) {
  if (auto time = normalize_time_value(Json(std::string(text)))) return time;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (is_millis_shape(trimmed)) {
    const std::optional<double> number = parse_decimal_number(trimmed);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return format_time_millis(saturating_trunc_to_i64(*number));
  }
  // Without a " (" the find gives npos and the whole trimmed text is kept.
  const std::string_view cut = trimmed.substr(0, trimmed.find(" ("));
  const std::optional<std::int64_t> millis = read_browser_date(gmt_space_as_plus(cut));
  if (!millis) return std::nullopt;
  return format_time_millis(*millis);
}

std::string add_seconds_to_time_text(std::string_view text, std::int64_t seconds) {
  const std::optional<std::int64_t> millis = parse_rfc3339_millis(text);
  if (!millis) return std::string(text);
  const std::optional<std::string> moved = format_time_millis(*millis + seconds * 1000);
  // A moved time that cannot be written also gives back the original text.
  return moved ? *moved : std::string(text);
}

}  // namespace mirel
