#pragma once
// Rent times compared at the grain by which the shop bills rent: local
// calendar days in the shop's own time zone when it bills by the day
// (billSettings.rentByDay exactly true), whole minutes otherwise. Pure: reads
// its arguments, changes nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// The time (any form normalize_time_value reads; nullptr for none) cut down
// to the start of its local day or of its minute, in epoch milliseconds;
// none when it is no time. The shop's offsetGMT is in hours (fractions
// allowed); a missing or null one is 7, a text is read as a number (0 when
// it does not read). Division rounds toward minus infinity, so times before
// 1970 fall into their own day too.
std::optional<std::int64_t> round_rent_time(const Json* time, const Json& shop);

// True only when both are times and b, cut down, lies before a cut down:
// the status routes pass the stored changeStatusTime as a and the new status
// time as b, and refuse when this holds.
bool is_rent_time_earlier(const Json* a, const Json* b, const Json& shop);

}  // namespace mirel
