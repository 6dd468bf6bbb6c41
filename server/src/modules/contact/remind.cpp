#include "modules/contact/remind.hpp"

#include <cmath>
#include <limits>

#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kOpeningDebtNote = "Nợ cũ";

const FieldRule kRemindTimeRules[] = {
    {.name = "contactId", .kind = FieldKind::Uuid, .required = true},
    {.name = "time", .kind = FieldKind::Time, .required = true, .nullable = true},
    {.name = "remindDebtAfterDays", .kind = FieldKind::NonNegativeNumber},
};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Days of the first reminder, and whether remindDebtAfterDays falls back to
// the shop's setting (written null then).
struct ReminderDays {
  double days = 0;
  bool clear_own_days = false;
};

Result<ReminderDays> first_reminder_days(DbConn& conn, const Json& contact) {
  const Json* own = member_of(contact, "remindDebtAfterDays");
  const bool own_is_number = own && own->is_number();
  if (own_is_number && own->get<double>() != 0) return ReminderDays{own->get<double>(), false};
  if (own_is_number) {
    const Json* current = member_of(contact, "remindTimeDebt");
    if (is_json_truthy(current)) {
      auto at = time_value_to_millis(*current);
      if (!at || *at >= local_day_start_millis(get_now_millis())) return ReminderDays{};
    }
  }
  const Json* shop_id = member_of(contact, "shopId");
  auto settings = select_row_by_pk(conn, "SettingShops",
                                   shop_id && shop_id->is_string() ? shop_id->get<std::string>() : std::string());
  if (!settings) return fail(settings.error());
  const Json config = *settings ? object_field_or_empty(**settings, "configRemindDebt") : Json::object();
  const Json* enabled = member_of(config, "enabled");
  if (!(enabled && enabled->is_boolean() && enabled->get<bool>())) return ReminderDays{};
  return ReminderDays{number_field(config, "afterDays"), own_is_number};
}

}  // namespace

Result<Json> check_remind_time_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kRemindTimeRules); !ok) return fail(ok.error());
  return std::move(body);
}

std::optional<std::string> add_days_to_time(const Json& time, double days) {
  auto base = time_value_to_millis(time);
  if (!base) return std::nullopt;
  const std::int64_t added = saturating_trunc_to_i64(days * static_cast<double>(kDayMillis));
  if (auto text = format_time_millis(saturating_add(*base, added))) return text;
  return format_now_iso();
}

Result<Json> set_remind_time(DbConn& conn, const Session& session, const Json& body) {
  const std::string contact_id = body.at("contactId").get<std::string>();
  const double days = number_field(body, "remindDebtAfterDays");
  auto contact = find_contact_by_id_only(conn, contact_id);
  if (!contact) return fail(contact.error());
  const Json* shop = *contact ? member_of(**contact, "shopId") : nullptr;
  if (!shop || !shop->is_string() || shop->get_ref<const std::string&>() != session.shopId)
    return fail_code("NOT_EXIST_DEBT");

  Json remind = nullptr;
  if (auto text = normalize_time_value(body.at("time"))) remind = *text;
  const Json* last_pay_book = member_of(**contact, "lastTimePayBook");
  if (days >= 1 && is_json_truthy(last_pay_book)) {
    auto moved = add_days_to_time(*last_pay_book, days);
    remind = moved ? Json(*moved) : Json(nullptr);
  }
  Json changes = {{"remindTimeDebt", remind}, {"remindDebtAfterDays", make_json_number(days)}};
  if (auto written = update_contact_by_id(conn, contact_id, changes); !written) return fail(written.error());
  return Json{{"remindTimeDebt", remind}};
}

Status write_opening_debt(DbConn& conn, const Session& session, const Json& contact, double amount, int pay_book_type) {
  const std::string now = format_now_iso();
  const Json* id = member_of(contact, "contactId");
  const Json* name = member_of(contact, "fullName");
  const Json* phone = member_of(contact, "phone");
  const Json amount_json = make_json_number(amount);
  const Json note = kOpeningDebtNote;
  Json entry = {{"amount", amount_json},
                {"remain", amount_json},
                {"type", pay_book_type},
                {"contactId", id ? *id : Json(nullptr)},
                {"time", now},
                {"note", note},
                {"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"textSearch", build_contact_search_text({name, phone, &note, &amount_json})},
                {"contactName", name ? *name : Json(nullptr)},
                {"contactPhone", phone ? *phone : Json(nullptr)}};
  const Json debt = make_json_number(round6(amount));
  if (auto booked = insert_opening_pay_book(conn, entry, debt); !booked) return fail(booked.error());
  const std::string contact_id = id && id->is_string() ? id->get<std::string>() : std::string();
  Json debt_change = {{pay_book_type == kShopOwesContact ? "debtFromSeller" : "debtFromBuyer", debt}};
  if (auto written = update_contact_by_id(conn, contact_id, debt_change); !written) return fail(written.error());

  auto reread = find_contact_by_id_only(conn, contact_id);
  if (!reread) return fail(reread.error());
  if (!*reread) return {};
  auto days = first_reminder_days(conn, **reread);
  if (!days) return fail(days.error());
  Json changes = {{"lastTimePayBook", now}};
  if (days->clear_own_days) changes["remindDebtAfterDays"] = nullptr;
  if (days->days >= 1) {
    auto remind = add_days_to_time(Json(now), days->days);
    changes["remindTimeDebt"] = remind ? Json(*remind) : Json(nullptr);
  }
  if (auto written = update_contact_by_id(conn, contact_id, changes); !written) return fail(written.error());
  return {};
}

Status apply_shop_debt_reminder(DbConn& conn, std::string_view shop_id, std::optional<std::int64_t> after_days) {
  if (!after_days) {
    auto cleared = update_rows(conn, kContactsTable, Json{{"remindTimeDebt", nullptr}},
                               {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("active", true),
                                StoreFilter::Eq("isCustomer", true), StoreFilter::IsNull("remindDebtAfterDays")});
    if (!cleared) return fail(cleared.error());
    return {};
  }
  auto stmt = conn.prepare(
      "UPDATE \"Contacts\" SET \"remindDebtAfterDays\" = NULL, \"remindTimeDebt\" = CASE WHEN "
      "\"lastTimePayBook\" IS NULL THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%fZ', \"lastTimePayBook\", ?1) END "
      "WHERE \"shopId\" = ?2 AND \"active\" = 1 AND \"isCustomer\" = 1 AND (\"remindDebtAfterDays\" IS NULL OR "
      "(\"remindDebtAfterDays\" = 0 AND \"remindTimeDebt\" IS NULL))");
  if (!stmt) return fail(stmt.error());
  const std::string modifier = "+" + std::to_string(*after_days) + " days";
  stmt->bind(1, modifier).bind(2, shop_id);
  return stmt->run();
}

}  // namespace mirel
