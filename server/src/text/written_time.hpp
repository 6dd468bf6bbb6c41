#pragma once
// Times people write by hand into sheet cells, and the serial days
// spreadsheets keep: read into the time text of text/time.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A time written into a sheet cell by hand, as a time text: the first form
// that reads, in this order:
//   RFC 3339 (parse_rfc3339_millis)                       its instant
//   2024-03-05T08:05+07 / T08:05:09.5Z / " " 08:05:09+0700 its offset (Z, ±HH, ±HHMM, ±HH:MM)
//   2024-03-05 (exactly 10 characters)                    UTC midnight
//   2024-3-5T8:05[:09[.5]] / 2024-3-5 8:05[:09[.5]]        UTC+7
//   2024/3/5 8:05[:09] / 2024-3-5 (year of four digits)   UTC+7
//   05/03/24 2:30 PM, 5-3-2024 (day first)               "2024-03-05T14:30:00+07:00", unchecked
// Dates must exist (no 31 April) within years -30000..30000; hours 0..23,
// minutes 0..59. A day-first text is only rebuilt, never checked: a
// two-digit year below 50 is 20xx, else 19xx, and a text of one word
// gets 10:00:00. None for a text that matches no form (the empty text too).
std::optional<std::string> read_written_time_text(std::string_view text);

// An Excel serial (days since 1899-12-30, fractions of a day for the time)
// as epoch milliseconds of the same wall clock at UTC, rounded to the
// millisecond; none when not finite or beyond 1e15 ms either side.
std::optional<std::int64_t> excel_serial_millis(double serial);
// The same serial taken as a wall clock at UTC+7, cut toward zero (not
// rounded) to the millisecond; none when not finite or beyond 1e15 ms.
std::optional<std::int64_t> excel_serial_local_millis_cut(double serial);

}  // namespace mirel
