/*
 * Works out how many local days lie between a customer's visits and when a new sale should bring a
 * return reminder. Both functions only read the Json they are given; the period from the first can
 * be handed to the second as new_period. Instants are epoch milliseconds, and an empty result
 * means no period or no reminder.
 */
#include "modules/contact/return_reminder.hpp"

#include <limits>

#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kDefaultPeriodMillis = 60 * kDayMillis;

std::optional<std::int64_t> time_millis(const Json* value) {
  return value ? time_value_to_millis(*value) : std::nullopt;
}

// Days as whole milliseconds, cut toward zero (NaN 0, saturating).
std::int64_t days_to_millis(double days) { return saturating_trunc_to_i64(days * 24 * 3600 * 1000); }

// base + offset, saturating at the 64-bit ends (far outside every
// representable date, so the reminder text falls back to now).
std::int64_t add_millis(std::int64_t base, std::int64_t offset) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base, offset, &sum))
    return offset > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

}  // namespace

std::optional<std::int64_t> buying_period_days(const Json& contact, const Json& order) {
  const Json* last = member_of(contact, "lastVisited");
  auto lv = time_millis(last);
  auto ot = time_millis(member_of(order, "time"));
  if (!lv || !ot || !is_json_truthy(last) || *lv >= *ot) return std::nullopt;
  // Both ends are local midnights, so clock times do not matter: a visit at 23:00 and an order at
  // 01:00 the next day give 1, two times on one day give 0 and so no period.
  const std::int64_t days = (local_day_start_millis(*ot) - local_day_start_millis(*lv)) / kDayMillis;
  if (days <= 0) return std::nullopt;
  return days;
}

std::optional<std::int64_t> automatic_return_reminder(const Json& sale_settings, const Json& contact, const Json& order,
                                                      std::optional<std::int64_t> new_period) {
  const double mode = number_field(sale_settings, "remindAuto");
  auto ot = time_millis(member_of(order, "time"));
  if ((mode != 1 && mode != 2) || !ot) return std::nullopt;
  const double days = number_field(sale_settings, "defaultPeriod");
  const std::int64_t period = days == 0 ? kDefaultPeriodMillis : days_to_millis(days);
  const std::int64_t base = local_day_start_millis(*ot);
  const Json* last = member_of(contact, "lastVisited");
  // A first visit has no earlier one to measure from, so mode 2 uses the default period here too.
  if (!is_json_truthy(last)) return add_millis(base, period);
  auto lv = time_millis(last);
  if (!lv || *ot <= *lv) return std::nullopt;
  if (mode == 1) return add_millis(base, period);
  // With new_period 30, an order at 15:00 on 10 March gives 9 April at 00:00 local time.
  const std::int64_t buying = new_period ? days_to_millis(static_cast<double>(*new_period))
                                         : days_to_millis(number_field(contact, "buyingPeriod"));
  if (buying <= 0) return std::nullopt;
  return add_millis(base, buying);
}

}  // namespace mirel
