#include "modules/shop_settings/reminders.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/shop_settings/promotions.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kReminderTypeTexts[] = {"$", "%"};

// The keys a reminder update takes, in the order they are checked; the
// lower ends of the two day counts are checked after the table.
constexpr FieldRule kReminderUpdateRules[] = {
    {"reminderId", FieldKind::Text, true, false},
    {"active", FieldKind::BoolLike, false, false},
    {"enableDiscount", FieldKind::BoolLike, false, false},
    {.name = "reminderType", .kind = FieldKind::TextOneOf, .allowed_texts = kReminderTypeTexts},
    {"reminderValue", FieldKind::NonNegativeNumber, false, false},
    {"noDayNotVisit", FieldKind::Number, false, false},
    {"noDayValid", FieldKind::Number, false, false},
    {"message", FieldKind::Text, false, false},
};

// The fewest days without a visit before a reminder, and of its validity.
constexpr double kReminderMinDaysNotVisited = 10;
constexpr double kReminderMinDaysValid = 1;

// False when the member is present and reads below `least`.
bool reminder_days_at_least(const Json& body, std::string_view key, double least) {
  const Json* value = member_of(body, key);
  return !value || read_rule_number(*value).value_or(least - 1) >= least;
}

Result<Json> find_shop_reminder(DbConn& conn, const Session& session, std::string_view id, std::string_view missing) {
  return require_shop_row_by_key(conn, "Reminders", "reminderId", id, session.shopId, missing);
}

}  // namespace

Result<Json> check_reminder_update_body(Json& body) {
  auto changes = pick_checked_fields_for_storing(body, kReminderUpdateRules);
  if (!changes) return fail(changes.error());
  if (!reminder_days_at_least(*changes, "noDayNotVisit", kReminderMinDaysNotVisited) ||
      !reminder_days_at_least(*changes, "noDayValid", kReminderMinDaysValid))
    return fail_validate();
  return changes;
}

Result<Json> update_reminder(DbConn& conn, const Session& session, const Json& changes) {
  auto row = find_shop_reminder(conn, session, text_member(changes, "reminderId"), "NOT_EXIST_REMINDER");
  if (!row) return fail(row.error());
  if (cuts_more_than_the_price(changes, *row, "reminderType", "reminderValue")) return fail_validate();
  auto updated = update_rows(conn, "Reminders", changes, {StoreFilter::Eq("reminderId", changes.at("reminderId"))});
  if (!updated) return fail(updated.error());
  return Json::object();
}

Result<Json> read_reminder(DbConn& conn, const Session& session, const std::string& reminder_id) {
  auto row = find_shop_reminder(conn, session, reminder_id, "Error from Server");
  if (!row) return fail(row.error());
  return Json{{"reminder", std::move(*row)}};
}

}  // namespace mirel
