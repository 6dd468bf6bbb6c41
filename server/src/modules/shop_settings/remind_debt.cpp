/*
 * Checks, stores and answers the shop-wide debt reminder. A PUT body goes through
 * read_remind_debt_setting first, and update_remind_debt relies on that result because it takes
 * both members with at(). The update writes the setting before it moves the customers, and a
 * failure of either step is returned to the caller.
 */
#include "modules/shop_settings/remind_debt.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "modules/contact/remind.hpp"
#include "shop/setting_shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kMaxRemindDays = 3650;

// A number-like whole value within [low, kMaxRemindDays].
bool is_remind_days(const Json& value, double low) {
  // Comparing with the floor refuses fractions: 30 passes, 30.5 floors to 30 and fails. An
  // infinite value equals its own floor, so the upper bound is what stops it.
  if (!is_number_like(value)) return false;
  const std::optional<double> days = present_number(&value);
  return days && std::floor(*days) == *days && *days >= low && *days <= kMaxRemindDays;
}

}  // namespace

Result<Json> read_remind_debt_setting(Json& body) {
  const Json* enabled = member_of(body, "enabled");
  if (enabled == nullptr || !enabled->is_boolean()) return fail_validate();
  const Json* days = member_of(body, "afterDays");
  if (enabled->get<bool>()) {
    if (days == nullptr || !is_remind_days(*days, 1)) return fail_validate();
    return Json{{"enabled", true}, {"afterDays", *days}};
  }
  // Days sent with the reminder off must still be valid, though they are not kept: {enabled:
  // false, afterDays: 30} is stored as {false, 0}.
  if (days != nullptr && !is_remind_days(*days, 0)) return fail_validate();
  return Json{{"enabled", false}, {"afterDays", 0}};
}

Result<Json> update_remind_debt(DbConn& conn, const Session& session, const Json& setting) {
  if (auto written = write_setting_shop_field(conn, session.shopId, "configRemindDebt", setting); !written)
    return fail(written.error());
  // A disabled setting passes no days at all, not the 0 it stores.
  const std::optional<std::int64_t> days =
      setting.at("enabled").get<bool>() ? std::optional(read_integer_or_zero(setting.at("afterDays"))) : std::nullopt;
  if (auto applied = apply_shop_debt_reminder(conn, session.shopId, days); !applied) return fail(applied.error());
  return Json{{"configRemindDebt", setting}};
}

Result<Json> get_remind_debt(DbConn& conn, const Session& session) {
  auto stored = read_setting_shop_field(conn, session.shopId, "configRemindDebt");
  if (!stored) return fail(stored.error());
  const Json& enabled = field_or_null(*stored, "enabled");
  const double days = read_number_or_zero(member_of(*stored, "afterDays"));
  return Json{{"configRemindDebt",
               {{"enabled", enabled.is_boolean() && enabled.get<bool>()},
                {"afterDays", std::isfinite(days) ? make_json_number(days) : Json(0)}}}};
}

}  // namespace mirel
