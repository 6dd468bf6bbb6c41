#include "modules/shop_settings/remind_debt.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "shop/setting_shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kMaxRemindDays = 3650;

// A number-like whole value within [low, kMaxRemindDays].
bool is_remind_days(const Json& value, double low) {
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
  if (days != nullptr && !is_remind_days(*days, 0)) return fail_validate();
  return Json{{"enabled", false}, {"afterDays", 0}};
}

Status rewrite_contact_debt_reminders(DbConn& conn, std::string_view day_modifier, std::string_view shop_id) {
  auto stmt = conn.prepare(
      "UPDATE \"Contacts\" SET \"remindDebtAfterDays\" = NULL, \"remindTimeDebt\" = CASE WHEN "
      "\"lastTimePayBook\" IS NULL THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%fZ', \"lastTimePayBook\", ?1) END "
      "WHERE \"shopId\" = ?2 AND \"active\" = 1 AND \"isCustomer\" = 1 AND (\"remindDebtAfterDays\" IS NULL OR "
      "(\"remindDebtAfterDays\" = 0 AND \"remindTimeDebt\" IS NULL))");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, day_modifier).bind(2, shop_id);
  return stmt->run();
}

Result<Json> update_remind_debt(DbConn& conn, const Session& session, const Json& setting) {
  if (auto written = write_setting_shop_field(conn, session.shopId, "configRemindDebt", setting); !written)
    return fail(written.error());
  if (setting.at("enabled").get<bool>()) {
    const std::int64_t days = read_integer_or_zero(setting.at("afterDays"));
    const std::string modifier = "+" + std::to_string(days) + " days";
    if (auto moved = rewrite_contact_debt_reminders(conn, modifier, session.shopId); !moved)
      return fail(moved.error());
  } else {
    auto cleared = update_rows(conn, "Contacts", Json{{"remindTimeDebt", nullptr}},
                               {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                                StoreFilter::Eq("isCustomer", true), StoreFilter::IsNull("remindDebtAfterDays")});
    if (!cleared) return fail(cleared.error());
  }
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
