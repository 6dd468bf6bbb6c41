/*
 * Reduces times to the shop's billing grain and uses that for the rules on order, pickup and
 * return times. All rounding ends in floor_to_grain; the comparisons build on round_rent_time,
 * which picks day or minute from the shop's settings. Two functions also rewrite the body they are
 * given: check_rent_order_times fills in and aligns its times, and allow_future_booking_time
 * replaces a time that lies ahead.
 */
#include "modules/rent_order/rent_times.hpp"

#include <limits>

#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kHourMillis = 3'600'000;
constexpr std::int64_t kMinuteMillis = 60'000;
constexpr double kDefaultOffsetHours = 7;
constexpr std::int64_t kFutureSlackMillis = 600'000;

bool bills_by_day(const Json& shop) {
  const Json* settings = get_object_field(shop, "billSettings");
  const Json* by_day = settings != nullptr ? member_of(*settings, "rentByDay") : nullptr;
  return by_day != nullptr && by_day->is_boolean() && by_day->get<bool>();
}

double offset_hours(const Json& shop) {
  const Json* offset = member_of(shop, "offsetGMT");
  if (offset == nullptr || offset->is_null()) return kDefaultOffsetHours;
  return read_number_or_zero(offset);
}

// The sums are made in 128 bits, so a time near the 64-bit ends is clamped here instead of
// overflowing.
std::int64_t saturate(__int128 value) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  return value < lo ? lo : value > hi ? hi : static_cast<std::int64_t>(value);
}

// floor((t + offset) / grain) x grain - offset, without overflow.
std::int64_t floor_to_grain(std::int64_t t, std::int64_t offset, std::int64_t grain) {
  const __int128 shifted = static_cast<__int128>(t) + offset;
  __int128 quotient = shifted / grain;
  // Integer division truncates toward zero, which rounds negative values up. For t = -1, offset 0
  // and a grain of 60000 the quotient is 0 with a remainder, so it is lowered to -1 and the result
  // is -60000.
  if (shifted % grain != 0 && shifted < 0) --quotient;
  return saturate(quotient * grain - offset);
}

}  // namespace

std::optional<std::int64_t> round_rent_time(const Json* time, const Json& shop) {
  if (time == nullptr) return std::nullopt;
  const auto t = time_value_to_millis(*time);
  if (!t) return std::nullopt;
  if (!bills_by_day(shop)) return floor_to_grain(*t, 0, kMinuteMillis);
  // Hours may be fractional: 5.5 gives 19800000 ms.
  const std::int64_t offset = saturating_trunc_to_i64(offset_hours(shop) * kHourMillis);
  // The offset shifts the cut to local midnight and is taken off again, so the result is still a
  // UTC instant. With 7 hours, t = 0 (07:00 local) gives -25200000, the start of that local day.
  return floor_to_grain(*t, offset, kDayMillis);
}

bool is_rent_time_earlier(const Json* a, const Json* b, const Json& shop) {
  const auto rounded_a = round_rent_time(a, shop);
  const auto rounded_b = round_rent_time(b, shop);
  return rounded_a && rounded_b && *rounded_a > *rounded_b;
}

namespace {

// Both members truthy and cut down to times, the first after the second.
bool rounded_after(const Json& body, std::string_view a, std::string_view b, const Json& shop) {
  const Json* first = truthy_member_of(body, a);
  const Json* second = truthy_member_of(body, b);
  return first != nullptr && second != nullptr && is_rent_time_earlier(first, second, shop);
}

// Both members truthy times, the first exactly after the second: the first
// becomes a copy of the second.
void pull_back(Json& body, std::string_view later, std::string_view earlier) {
  const auto a = truthy_instant_field(body, later);
  const auto b = truthy_instant_field(body, earlier);
  if (a && b && *a > *b) body[std::string(later)] = body[std::string(earlier)];
}

std::int64_t floor_minute(std::int64_t t) { return floor_to_grain(t, 0, kMinuteMillis); }

}  // namespace

Status check_rent_order_times(Json& body, const Json& shop, std::int64_t now_ms) {
  if (!truthy_field(body, "deliveringTime")) {
    // A request without a pickup time means its `time` as the pickup. The copy must come before
    // the next line overwrites `time` with now.
    body["deliveringTime"] = clone_field_value(body, "time");
    body["time"] = millis_to_iso_text(now_ms);
  }
  if (rounded_after(body, "time", "deliveringTime", shop)) return fail_code("TIME_PICKUP_RENT_NOT_VALID");
  if (rounded_after(body, "deliveringTime", "appointmentTime", shop)) return fail_code("TIME_COMPLETE_RENT_NOT_VALID");
  // The grain checks above have passed, so only differences inside one day or minute are left. The
  // pickup is aligned first because the order time is then held against the corrected pickup:
  // 15:00, 14:00 and 12:00 on one day all become 12:00, while the reverse order would leave the
  // order time at 14:00.
  pull_back(body, "deliveringTime", "appointmentTime");
  pull_back(body, "time", "deliveringTime");
  return {};
}

bool allow_future_booking_time(Json& body, std::int64_t now_ms) {
  static const Json kBooking = 3;
  const auto t = truthy_instant_field(body, "time");
  // Exactly 10 minutes ahead still counts as not in the future and returns false.
  if (!t || *t <= now_ms + kFutureSlackMillis) return false;
  if (!compare_loose_values(member_of(body, "orderType"), &kBooking)) return false;
  const Json* pickup = member_of(body, "deliveringTime");
  const auto d = pickup != nullptr ? time_value_to_millis(*pickup) : std::nullopt;
  // Compared by whole minutes whatever the shop's billing: an order time of 09:30:45 with a pickup
  // at 09:30:10 is accepted. An unreadable or missing pickup gives false, and the body is changed
  // only after this last test.
  if (!d || floor_minute(*t) > floor_minute(*d)) return false;
  body["time"] = millis_to_iso_text(now_ms);
  return true;
}

}  // namespace mirel
