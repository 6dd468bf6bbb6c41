// find_debt_start_time and update_debt_remind_time (declared in
// contact_debt.hpp): the contact's debt start and its reminder.
#include <cstdint>
#include <cmath>

#include "modules/money/order_books.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/paybook.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {


// The payment search and the debt search below share the live-entry filters and add their types
// here.
std::vector<StoreFilter> live_of_types(const Json& shop_id, const Json& contact_id, std::vector<Json> types) {
  auto filters = live_pay_book_filters(shop_id, contact_id);
  filters.push_back(StoreFilter::In("type", std::move(types)));
  return filters;
}

// The newest live payment or offset settles the start when the debt after it
// is above 0, or exactly 0 and it is the changed entry or the newest entry.
Result<std::optional<Json>> start_from_last_payment(DbConn& conn, const Json& contact_id, const Json& shop_id,
                                                    const std::optional<Json>& changed, const Json& payment) {
  const Json& debt = field_or_null(payment, "debtAmount");
  if (read_json_f64(debt) > 0) return std::optional<Json>(payment["time"]);
  // A negative or non-numeric debtAmount ends here with none, which sends the caller on to look
  // for a debt dated after this payment.
  if (!debt.is_number() || debt.get<double>() != 0) return std::optional<Json>();
  const Json& id = field_or_null(payment, "payBookId");
  if (changed && field_or_null(*changed, "payBookId") == id) return std::optional<Json>(payment["time"]);
  // This query has no type filter, so at exactly 0 the payment still counts when no live entry of
  // another type is newer.
  auto newest = first_pay_book_by_time(conn, live_pay_book_filters(shop_id, contact_id), true);
  if (!newest) return fail(newest.error());
  if (*newest && field_or_null(**newest, "payBookId") == id) return std::optional<Json>(payment["time"]);
  return std::optional<Json>();
}

// null, false, 0 or the empty text.
bool is_blank_reminder(const Json& reminder) {
  if (reminder.is_null()) return true;
  if (reminder.is_boolean()) return !reminder.get<bool>();
  if (reminder.is_number()) return reminder.get<double>() == 0;
  return reminder.is_string() && reminder.get_ref<const std::string&>().empty();
}

// Adds the days to the start, fractions included: 1.5 days move it 36 hours. A null or unreadable
// start gives null, which clears the stored reminder. A sum beyond 64 bits, or one that cannot be
// formatted, gives the epoch time.
Json reminder_time(const Json& start, double days) {
  auto start_ms = time_value_to_millis(start);
  if (start.is_null() || !start_ms) return nullptr;
  const std::int64_t offset = saturating_trunc_to_i64(days * static_cast<double>(kDayMillis));
  std::int64_t at = 0;
  if (__builtin_add_overflow(*start_ms, offset, &at)) return std::string(kEpochTime);
  auto text = format_time_millis(at);
  return text ? Json(std::move(*text)) : Json(std::string(kEpochTime));
}

}  // namespace

// The newest payment or offset may give the start itself; otherwise the oldest debt entry after it
// does. For example, a payment on day 5 that left 0 and is neither the changed nor the newest
// entry, with debts on days 3, 8 and 12, gives day 8.
Result<std::optional<Json>> find_debt_start_time(DbConn& conn, const Json& contact_id, const Json& shop_id,
                                                 const std::optional<Json>& changed) {
  auto payment = first_pay_book_by_time(
      conn, live_of_types(shop_id, contact_id, {kShopPaysContact, kContactPaysShop, kSellerOffset, kBuyerOffset}),
      true);
  if (!payment) return fail(payment.error());
  // Without a payment, the epoch lets the debt search reach back to the contact's first debt.
  Json since = std::string(kEpochTime);
  if (*payment) {
    auto settled = start_from_last_payment(conn, contact_id, shop_id, changed, **payment);
    if (!settled || *settled) return settled;
    since = (**payment)["time"];
  }
  auto filters = live_of_types(shop_id, contact_id, {kContactOwesShop, kShopOwesContact});
  // The comparison is strict: a debt stamped with the payment's own time does not count.
  filters.push_back(StoreFilter::Gt("time", since));
  auto debt = first_pay_book_by_time(conn, std::move(filters), false);
  if (!debt) return fail(debt.error());
  if (!*debt) return std::optional<Json>();
  return std::optional<Json>((**debt)["time"]);
}

Status update_debt_remind_time(DbConn& conn, const Json& start, const Json& contact_id, bool skip_expiry) {
  auto contact = find_contact_by_id_any_shop(conn, contact_id);
  if (!contact) return fail(contact.error());
  if (!*contact) return {};
  Json days = field_or_null(**contact, "remindDebtAfterDays");
  const Json& reminder = field_or_null(**contact, "remindTimeDebt");
  const std::int64_t now = get_now_millis();
  // Midnight of the current local day as a UTC instant: shift to local time, round down to a whole
  // day, shift back. Without the shifts, the day would change at UTC midnight.
  const std::int64_t today = (now + kLocalOffsetMillis) / kDayMillis * kDayMillis - kLocalOffsetMillis;
  bool consult = days.is_null();
  bool expired = false;
  bool empty = false;
  // A stored 0 falls back to the shop's setting when the reminder lies before today or is blank.
  // With skip_expiry a reminder that is set counts as neither, so the 0 stands.
  if (days.is_number() && days.get<double>() == 0) {
    if (!skip_expiry && is_value_truthy(reminder)) {
      auto at = time_value_to_millis(reminder);
      expired = at && *at < today;
    } else {
      empty = is_blank_reminder(reminder);
    }
    consult = expired || empty;
  }
  Json changes = Json::object();
  changes["lastTimePayBook"] = start;
  if (consult) {
    auto setting = select_row_by_pk(conn, "SettingShops", text_member(**contact, "shopId"));
    if (!setting) return fail(setting.error());
    const Json& config = *setting ? field_or_null(**setting, "configRemindDebt") : Json();
    const bool enabled = config.is_object() && field_or_null(config, "enabled") == Json(true);
    const double after = enabled ? number_field(config, "afterDays") : 0;
    days = std::isfinite(after) ? Json(after) : Json();
    // Clearing the contact's own 0 makes later calls take the null path and consult the shop's
    // setting again.
    if (enabled && (expired || empty)) changes["remindDebtAfterDays"] = nullptr;
  }
  // A day count below 1, such as the 0 of a disabled setting, leaves remindTimeDebt as stored.
  if (auto n = number_if_readable(days); n && *n >= 1) changes["remindTimeDebt"] = reminder_time(start, *n);
  auto updated = update_rows(conn, "Contacts", changes, {StoreFilter::Eq("contactId", contact_id)});
  if (!updated) return fail(updated.error());
  return {};
}

}  // namespace mirel
