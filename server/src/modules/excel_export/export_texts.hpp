#pragma once
// The texts export cells are made of: local times of the shop, phone numbers
// without spaces, attribute lines and address lines. None fails: a value
// that cannot be read gives the empty text (or the value unchanged).
#include <optional>
#include <string>

#include "base/json.hpp"

namespace mirel {

// The time value (as normalize_time_value reads it) shifted by the shop's
// offset, rounded to whole minutes (5.75 h gives 345 min), as
// "%d/%m/%Y %H:%M" / "%d/%m/%Y"; the empty text for no time (or an offset
// that takes the date out of the calendar).
std::string format_export_datetime(const Json& time, double offset_hours);
std::string format_export_date(const Json& time, double offset_hours);

// A text without any Unicode white space (a text starting with "..." stays
// as it is); any other value unchanged. For phone numbers.
Json strip_whitespace_value(const Json& value);

// A list of {key, value} as lines "key=value" joined by "\n"; anything else
// the empty text.
std::string format_key_value_lines(const Json& value);

// The address line of an address object: shortAddress alone when truthy,
// else detail (trimmed), ward, district (when asked) and province joined by
// ", "; " (⛳)" appended when gmap is truthy and the line is not empty.
std::string format_address_text(const Json& address, bool with_district);
// The two-level address (without district) when it gives a line, else the
// address itself with its district.
std::string format_display_address(const Json& address);

}  // namespace mirel
