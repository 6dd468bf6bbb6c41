#include "modules/rent_order/rent_times.hpp"

#include <limits>

#include "modules/orders/values.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kHourMillis = 3'600'000;
constexpr std::int64_t kMinuteMillis = 60'000;
constexpr double kDefaultOffsetHours = 7;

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

std::int64_t saturate(__int128 value) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  return value < lo ? lo : value > hi ? hi : static_cast<std::int64_t>(value);
}

// floor((t + offset) / grain) x grain - offset, without overflow.
std::int64_t floor_to_grain(std::int64_t t, std::int64_t offset, std::int64_t grain) {
  const __int128 shifted = static_cast<__int128>(t) + offset;
  __int128 quotient = shifted / grain;
  if (shifted % grain != 0 && shifted < 0) --quotient;
  return saturate(quotient * grain - offset);
}

}  // namespace

std::optional<std::int64_t> round_rent_time(const Json* time, const Json& shop) {
  if (time == nullptr) return std::nullopt;
  const auto t = time_value_to_millis(*time);
  if (!t) return std::nullopt;
  if (!bills_by_day(shop)) return floor_to_grain(*t, 0, kMinuteMillis);
  const std::int64_t offset = saturating_trunc_to_i64(offset_hours(shop) * kHourMillis);
  return floor_to_grain(*t, offset, kDayMillis);
}

bool is_rent_time_earlier(const Json* a, const Json* b, const Json& shop) {
  const auto rounded_a = round_rent_time(a, shop);
  const auto rounded_b = round_rent_time(b, shop);
  return rounded_a && rounded_b && *rounded_a > *rounded_b;
}

}  // namespace mirel
