#pragma once
// Times as browsers and report screens send them in a query string: any form
// normalize_time_value reads, epoch milliseconds written as a number, or the
// text of a JavaScript Date ("Mon Jan 01 2024 07:00:00 GMT+0700 (...)").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// The canonical time text of `text`, or none. Three readings, the first that
// succeeds wins:
//   1. normalize_time_value of the text (RFC 3339, the spaced and local
//      forms; a time without an offset is UTC+7);
//   2. epoch milliseconds: the trimmed text is non-empty, every character a
//      digit or ".", the first one may be "+" or "-"; it is read as a decimal
//      number and cut toward zero (saturating). A text of this shape that
//      does not read, or a date out of range, gives none (3 is not tried);
//   3. a browser date: the trimmed text cut before its first " (", every
//      "GMT " read as "GMT+" (a decoded query string turns "+" into a space),
//      then exactly "Www Mmm dd yyyy HH:MM:SS GMT+hhmm" (English names; the
//      weekday must fit the date; the offset may be written +hh:mm).
std::optional<std::string> normalize_time_text(std::string_view text);

// An RFC 3339 time (with its offset) moved by `seconds`, as canonical time
// text; any other text comes back unchanged.
std::string add_seconds_to_time_text(std::string_view text, std::int64_t seconds);

}  // namespace mirel
