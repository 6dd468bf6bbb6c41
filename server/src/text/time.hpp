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
// Epoch milliseconds as a time text; none when the year leaves 0..9999.
std::optional<std::string> format_time_millis(std::int64_t millis);
// The same text, or the current time when the instant lies outside the
// representable dates (never none).
std::string millis_to_iso_text(std::int64_t millis);

// The current time (UTC) in epoch milliseconds, sub-millisecond part cut.
std::int64_t get_now_millis();
// The current time as a time text.
std::string format_now_iso();

// Tests: fixes the clock that get_now_millis and format_now_iso read, for the
// whole process; none goes back to the system clock.
void set_test_clock(std::optional<std::int64_t> millis);
// Tests: moves a fixed test clock by `delta` milliseconds (no effect on the
// system clock).
void advance_test_clock(std::int64_t delta);

}  // namespace mirel
