/*
 * Reads written times into epoch milliseconds, writes them back as UTC text, and supplies the
 * current time. Each reader scans the whole text into separate fields, checks them, and only then
 * computes milliseconds with the offset taken off; the public parsers then refuse results that a
 * four-digit year cannot show. Formatting goes through the wall-clock split, which handles days
 * before 1970 too. Builds with the test hooks share a clock override, held in two atomics, between
 * its setters and get_now_millis.
 */
#include "text/time.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>

#include "text/time_cursor.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

std::int64_t saturate(__int128 value) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  return value < lo ? lo : value > hi ? hi : static_cast<std::int64_t>(value);
}

struct Parts {
  std::int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
};

bool valid(const Parts& p) {
  // Each reader runs this before to_millis, whose casts and day count expect a real date. A leap
  // second (:60) is refused.
  return is_calendar_date(p.year, p.month, p.day) && p.hour <= 23 && p.minute <= 59 && p.second <= 59;
}

// Epoch milliseconds of a wall-clock time at the given offset east of UTC.
std::int64_t to_millis(const Parts& p, std::int64_t offset_seconds) {
  const std::int64_t days = days_from_civil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
  // The offset is subtracted because local time east of UTC is ahead: 1970-01-01 07:00:00 at 25200
  // seconds gives 0.
  const std::int64_t seconds = days * 86400 + p.hour * 3600 + p.minute * 60 + p.second - offset_seconds;
  return seconds * 1000 + p.millis;
}

// A field of `min` to two digits, into `out`.
bool field(TimeTextCursor& s, std::size_t min, std::int64_t& out) {
  const std::optional<std::int64_t> value = s.digits(min, 2);
  if (value) out = *value;
  return value.has_value();
}

// YYYY-MM-DD with `strict` two-digit month and day, or one or two digits.
bool scan_date(TimeTextCursor& s, Parts& p, bool strict) {
  const std::optional<std::int64_t> year = s.digits(4, 4);
  if (!year) return false;
  p.year = *year;
  const std::size_t lo = strict ? 2 : 1;
  return s.eat('-') && field(s, lo, p.month) && s.eat('-') && field(s, lo, p.day);
}

// HH:MM:SS with an optional fraction.
bool scan_clock(TimeTextCursor& s, Parts& p, bool strict) {
  const std::size_t lo = strict ? 2 : 1;
  if (!(field(s, lo, p.hour) && s.eat(':') && field(s, lo, p.minute) && s.eat(':') && field(s, lo, p.second)))
    return false;
  p.millis = s.fraction();
  return true;
}

// RFC 3339: date, "T" (or "t" or a space), time, then "Z" or ±HH:MM.
std::optional<std::int64_t> read_rfc3339(std::string_view text) {
  TimeTextCursor s(text);
  Parts p;
  if (!scan_date(s, p, true) || !s.eat_any("Tt ") || !scan_clock(s, p, true)) return std::nullopt;
  std::int64_t offset = 0;
  if (!s.eat_any("Zz")) {
    const std::optional<WrittenOffset> written = s.offset(OffsetForm::HoursColonMinutes);
    if (!written || !written->within_day()) return std::nullopt;
    offset = written->seconds();
  }
  if (!s.done() || !valid(p)) return std::nullopt;
  return to_millis(p, offset);
}

// Date, a space, time, then an offset of hours with optional minutes
// (+07, +0700, +07:00).
std::optional<std::int64_t> read_spaced_with_offset(std::string_view text) {
  TimeTextCursor s(text);
  Parts p;
  if (!scan_date(s, p, false) || !s.eat(' ') || !scan_clock(s, p, false)) return std::nullopt;
  const std::optional<WrittenOffset> offset = s.offset(OffsetForm::HoursMaybeMinutes);
  if (!offset || !s.done() || !offset->within_day() || !valid(p)) return std::nullopt;
  return to_millis(p, offset->seconds());
}

// Date and time without an offset ("T" or a space between), or a date alone
// (its midnight), as a wall-clock time at UTC+7.
std::optional<std::int64_t> read_local(std::string_view text) {
  TimeTextCursor s(text);
  Parts p;
  if (!scan_date(s, p, false)) return std::nullopt;
  if (!s.done()) {
    if (!s.eat_any("T ") || !scan_clock(s, p, false) || !s.done()) return std::nullopt;
  }
  if (!valid(p)) return std::nullopt;
  // A date alone, 2024-05-01, becomes 2024-04-30T17:00:00Z.
  return to_millis(p, kLocalOffsetSeconds);
}

bool in_text_range(std::int64_t millis) {
  // 0000-01-01T00:00:00.000Z to 9999-12-31T23:59:59.999Z.
  constexpr std::int64_t lo = days_from_civil(0, 1, 1) * kDayMillis;
  constexpr std::int64_t hi = days_from_civil(10000, 1, 1) * kDayMillis - 1;
  return millis >= lo && millis <= hi;
}

#ifdef MIREL_TEST_HOOKS
// The tests' fixed clock (set_test_clock): only a build with the test hooks
// has it.
std::atomic<bool> g_test_clock_set{false};
std::atomic<std::int64_t> g_test_clock{0};
#endif

}  // namespace

CivilDate civil_from_days(std::int64_t z) {
  // The shift counts days from 0000-03-01, so a leap day is the last day of its year and the month
  // lengths follow one formula.
  z += 719468;
  // An era is 400 years, 146097 days. Division truncates towards zero, so negative days are moved
  // down first to make it round down.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began in March, hence the added 1. Day 0 runs through
  // era 4, yoe 369, doy 306 and mp 10 to 1 January 1970.
  return {y + (m <= 2), m, d};
}

WallClock wall_clock_at(std::int64_t millis, std::int64_t offset_millis) {
  // Summed in 128 bits because two int64 values can overflow; a sum out of range stays at the
  // nearest end.
  const std::int64_t local = saturate(static_cast<__int128>(millis) + offset_millis);
  WallClock clock;
  clock.day = local / kDayMillis;
  clock.millis_of_day = local % kDayMillis;
  // The remainder takes the sign of its left side, so times before 1970 can come out negative: -1
  // becomes day -1 and the last millisecond of that day.
  if (clock.millis_of_day < 0) {
    clock.millis_of_day += kDayMillis;
    --clock.day;
  }
  clock.date = civil_from_days(clock.day);
  return clock;
}

std::int64_t midnight_at_offset(const CivilDate& date, std::int64_t offset_millis) {
  // The 128-bit type widens the whole expression below. 1970-01-01 at +7 hours gives -25200000.
  const __int128 days = days_from_civil(date.year, date.month, date.day);
  return saturate(days * kDayMillis - offset_millis);
}

std::int64_t offset_hours_to_millis(double hours) { return saturating_trunc_to_i64(hours * 3'600'000.0); }

std::optional<std::int64_t> parse_time_text_millis(std::string_view text) {
  text = trim_unicode_whitespace(text);
  // The shortest accepted form, "2024-5-1", has 8 characters.
  if (text.size() < 8) return std::nullopt;
  std::optional<std::int64_t> ms = read_rfc3339(text);
  if (!ms) ms = read_spaced_with_offset(text);
  if (!ms) ms = read_local(text);
  // A valid written date can still leave the range through its offset: 9999-12-31T23:59:59-01:00
  // falls in year 10000 in UTC.
  if (!ms || !in_text_range(*ms)) return std::nullopt;
  return ms;
}

std::optional<std::int64_t> parse_rfc3339_millis(std::string_view text) {
  std::optional<std::int64_t> ms = read_rfc3339(trim_unicode_whitespace(text));
  if (!ms || !in_text_range(*ms)) return std::nullopt;
  return ms;
}

std::optional<std::int64_t> parse_rfc3339_exact_millis(std::string_view text) {
  if (trim_unicode_whitespace(text).size() != text.size()) return std::nullopt;
  return parse_rfc3339_millis(text);
}

Json normalize_time_or_keep(const Json& value) {
  auto text = normalize_time_value(value);
  return text ? Json(std::move(*text)) : value;
}

std::optional<std::int64_t> time_value_to_millis(const Json& value) {
  if (value.is_number_integer()) {
    // is_number_integer is true for unsigned values too, so they are sorted out here; one beyond
    // the signed maximum would turn negative in the cast.
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    // Taken as epoch milliseconds with no range check; normalize_time_value gets that check from
    // format_time_millis.
    return value.get<std::int64_t>();
  }
  if (value.is_string()) return parse_time_text_millis(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::string> format_time_millis(std::int64_t millis) {
  // This keeps the year at four digits, so the text is exactly 24 characters, the length returned
  // below.
  if (!in_text_range(millis)) return std::nullopt;
  const WallClock clock = wall_clock_at(millis, 0);
  const CivilDate& c = clock.date;
  const auto ms = static_cast<unsigned>(clock.millis_of_day % 1000);
  const auto secs = static_cast<unsigned>(clock.millis_of_day / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<int>(c.year), c.month, c.day,
                secs / 3600, secs / 60 % 60, secs % 60, ms);
  return std::string(buf, 24);
}

// A time out of range becomes the current time. The argument of value_or is evaluated in any case,
// so the clock is read on every call.
std::string millis_to_iso_text(std::int64_t millis) { return format_time_millis(millis).value_or(format_now_iso()); }

std::optional<std::string> normalize_time_value(const Json& value) {
  auto ms = time_value_to_millis(value);
  if (!ms) return std::nullopt;
  return format_time_millis(*ms);
}

std::int64_t get_now_millis() {
#ifdef MIREL_TEST_HOOKS
  // Acquire pairs with the release in set_test_clock: a thread that sees the flag set also sees
  // the value stored before it.
  if (g_test_clock_set.load(std::memory_order_acquire)) return g_test_clock.load(std::memory_order_relaxed);
#endif
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_now_iso() {
  auto text = format_time_millis(get_now_millis());
  return text ? std::move(*text) : std::string("1970-01-01T00:00:00.000Z");
}

#ifdef MIREL_TEST_HOOKS
void set_test_clock(std::optional<std::int64_t> millis) {
  if (millis) {
    g_test_clock.store(*millis, std::memory_order_relaxed);
    g_test_clock_set.store(true, std::memory_order_release);
  } else {
    g_test_clock_set.store(false, std::memory_order_release);
  }
}

// Has no visible effect while no test clock is set, and the next value given to set_test_clock
// overwrites what was added.
void advance_test_clock(std::int64_t delta) { g_test_clock.fetch_add(delta, std::memory_order_relaxed); }
#endif

}  // namespace mirel
