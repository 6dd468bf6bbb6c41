#pragma once
// Times as the whole server writes and reads them.
//
// The time text is `YYYY-MM-DDTHH:MM:SS.mmmZ`, always UTC, milliseconds cut
// (never rounded). A JSON integer given where a time is expected is epoch
// milliseconds; a JSON float is no time. A text without an offset is a wall
// clock time at UTC+7, whatever the computer's zone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// Offset of a time written without one: UTC+7.
inline constexpr std::int64_t kLocalOffsetSeconds = 7 * 3600;
inline constexpr std::int64_t kLocalOffsetMillis = kLocalOffsetSeconds * 1000;
inline constexpr std::int64_t kDayMillis = 86'400'000;

// The shop's local day (UTC+7) of an instant: whole days since 1970-01-01 at
// local midnight, floored (an instant before the epoch gives a negative day).
constexpr std::int64_t local_day_of_millis(std::int64_t millis) {
  const std::int64_t shifted = millis + kLocalOffsetMillis;
  return shifted / kDayMillis - (shifted % kDayMillis < 0 ? 1 : 0);
}

// The UTC instant of the local midnight (UTC+7) that starts the local day of
// `millis`.
constexpr std::int64_t local_day_start_millis(std::int64_t millis) {
  std::int64_t into_day = (millis + kLocalOffsetMillis) % kDayMillis;
  if (into_day < 0) into_day += kDayMillis;
  return millis - into_day;
}

// ---- the calendar and wall clocks at an offset ----
// One set of rules for every local period: the shop's day (above), order
// code periods at the shop's offsetGMT, tax quarters at UTC+7 and the local
// times of export cells. Dates are proleptic Gregorian, days are counted
// from 1970-01-01 (negative before it), and every division floors, so an
// instant before the epoch falls in the day it belongs to.

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// Whether a year has a 29 February (every fourth year, but not a century
// unless it divides by 400).
constexpr bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days of month 1..12 of a year (another month is not checked).
constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Whether a date is on the calendar: month 1..12 and day 1..its length
// (29 February only in a leap year). A day of a month with no year given
// (a birthday) passes `year` none: 29 February is then a date.
constexpr bool is_calendar_date(std::optional<std::int64_t> year, std::int64_t month, std::int64_t day) {
  if (month < 1 || month > 12 || day < 1) return false;
  const auto m = static_cast<unsigned>(month);
  return day <= (year ? days_in_month(*year, m) : m == 2 ? 29u : days_in_month(1970, m));
}

// The weekday of a day counted from 1970-01-01 (a Thursday): 0 Sunday .. 6
// Saturday, for days before the epoch too.
constexpr unsigned weekday_of_days(std::int64_t days) { return static_cast<unsigned>(((days + 4) % 7 + 7) % 7); }

// Days since 1970-01-01 of a date (month 1..12 and day 1..31, not checked
// against the month's length; 2024-02-30 is 2024-03-01): the days-from-civil
// algorithm, exact for every year of a 64-bit instant.
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// The date of a day counted from 1970-01-01 (-1 is 1969-12-31); exact for
// every day of a 64-bit instant.
CivilDate civil_from_days(std::int64_t days);

// A wall clock `offset` east of UTC: the local day number, its date and
// the milliseconds since local midnight (0..kDayMillis - 1).
struct WallClock {
  std::int64_t day = 0;
  CivilDate date;
  std::int64_t millis_of_day = 0;
};

// The wall clock at `offset_millis` east of UTC of an instant. The shifted
// instant saturates at the signed 64-bit range's ends (dates there lie far
// beyond any year a caller accepts), so no input overflows.
WallClock wall_clock_at(std::int64_t millis, std::int64_t offset_millis);

// The UTC instant of local midnight at `offset_millis` east of UTC that
// starts `date` (2025-01-01 at UTC+7 is 2024-12-31T17:00:00.000Z);
// saturating at the signed 64-bit range's ends.
std::int64_t midnight_at_offset(const CivilDate& date, std::int64_t offset_millis);

// An offset of hours (offsetGMT, possibly fractional: 5.75) as
// milliseconds, cut toward zero and saturating; NaN gives 0.
std::int64_t offset_hours_to_millis(double hours);

// The time text of a JSON value, or none: an integer within the signed 64-bit
// range is epoch milliseconds; a string (trimmed of Unicode white space) is
// read by the first matching form of
//   2025-01-31T09:15:00+07:00 / 2025-01-31T02:15:00.5Z   (RFC 3339)
//   2025-01-31 09:15:00.5+07   / 2025-01-31 09:15:00+0700 (offset of hours,
//                                                          optional minutes)
//   2025-01-31T09:15:00.5 / 2025-01-31 09:15:00 / ...      (local, UTC+7)
//   2025-01-31                                             (local midnight)
// Anything else (floats, null, booleans, arrays, objects, other texts) gives
// none, as does an instant whose year falls outside 0..9999.
std::optional<std::string> normalize_time_value(const Json& value);
// The canonical text of normalize_time_value, or a copy of the value when it
// is no time.
Json normalize_time_or_keep(const Json& value);

// The same readings as epoch milliseconds.
std::optional<std::int64_t> time_value_to_millis(const Json& value);
// The same readings of a text alone.
std::optional<std::int64_t> parse_time_text_millis(std::string_view text);

// An RFC 3339 text with its offset (2025-01-31T02:15:00.5Z,
// 2025-01-31T09:15:00+07:00) as epoch milliseconds, surrounding white space
// removed; any other text, or a year outside 0..9999, gives none.
std::optional<std::int64_t> parse_rfc3339_millis(std::string_view text);
// parse_rfc3339_millis of a text without white space at either end; a text
// with any gives none (a stored or typed order time read as it is).
std::optional<std::int64_t> parse_rfc3339_exact_millis(std::string_view text);
// Epoch milliseconds as a time text; none when the year leaves 0..9999.
std::optional<std::string> format_time_millis(std::int64_t millis);
// The same text, or the current time when the instant lies outside the
// representable dates (never none).
std::string millis_to_iso_text(std::int64_t millis);

// The current time (UTC) in epoch milliseconds, sub-millisecond part cut.
std::int64_t get_now_millis();
// The current time as a time text.
std::string format_now_iso();

#ifdef MIREL_TEST_HOOKS
// Tests: fixes the clock that get_now_millis and format_now_iso read, for the
// whole process; none goes back to the system clock. Only a build with the
// test hooks has it (tests/support/test_clock.hpp stands in elsewhere).
void set_test_clock(std::optional<std::int64_t> millis);
// Tests: moves a fixed test clock by `delta` milliseconds (no effect on the
// system clock).
void advance_test_clock(std::int64_t delta);
#endif

}  // namespace mirel
