#pragma once
// Rent times compared at the grain by which the shop bills rent: local
// calendar days in the shop's own time zone when it bills by the day
// (billSettings.rentByDay exactly true), whole minutes otherwise. Pure: reads
// its arguments, changes nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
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

// Brings the body's time, deliveringTime and appointmentTime into order, in
// place: a deliveringTime that is not truthy becomes a copy of time (null
// without one) and time becomes now (ISO text); then, compared cut down by
// round_rent_time, a pickup before the order refuses
// TIME_PICKUP_RENT_NOT_VALID and a return before the pickup
// TIME_COMPLETE_RENT_NOT_VALID; compared exactly, a pickup after the return
// (same grain) is pulled back to it, and then an order time after the pickup
// to the pickup. A value that is not truthy or reads as no time takes part in
// no comparison. Pure.
Status check_rent_order_times(Json& body, const Json& shop, std::int64_t now_ms);

// A booking made ahead: when time lies more than 10 minutes after now_ms,
// orderType is loosely 3 and the pickup's whole minute is not before the
// order time's, time becomes now_ms as ISO text and the answer is true;
// otherwise nothing changes and the answer is false.
bool allow_future_booking_time(Json& body, std::int64_t now_ms);

}  // namespace mirel
