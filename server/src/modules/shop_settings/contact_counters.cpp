/*
 * Turns the payloads of contact events into additive changes of the shop's counters and into
 * writes of DayTrackers rows. The entry points gather (column, amount) pairs from the payload and
 * hand them to increment_shop_counters in one call. Where birthday rows follow, they are touched
 * only after that call succeeds. The update path reads roles and birthdays in `customer` as the
 * state before the change and those in `body` as the requested one, so the two must not be merged
 * beforehand.
 */
#include "modules/shop_settings/contact_counters.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/shop_settings/counters.hpp"
#include "store/records.hpp"
#include "text/birthday_text.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The contact's DayTrackers rows (an Eq with null is the store's IS NULL).
std::vector<StoreFilter> day_trackers_of(const Json& customer) {
  return {StoreFilter::Eq("shopId", field_or_null(customer, "shopId")),
          StoreFilter::Eq("contactId", field_or_null(customer, "contactId"))};
}

// One DayTrackers row per valid birthday text (day/month or day/month/year).
Status insert_day_trackers(DbConn& conn, const Json& shop_id, const Json& contact_id, const Json& birthdays) {
  if (!birthdays.is_array()) return {};
  for (const Json& birthday : birthdays) {
    if (!birthday.is_string()) continue;
    // A text that does not read as a birthday is skipped without failing the event. Only month and
    // day are stored, so 5/3 and 5/3/1990 give equal rows, and a repeated text gives a repeated
    // row.
    const std::optional<BirthdayDate> date = read_birthday_text(birthday.get_ref<const std::string&>());
    if (!date) continue;
    Json row = Json::object();
    row["month"] = date->month;
    row["day"] = date->day;
    row["shopId"] = shop_id;
    row["contactId"] = contact_id;
    // The first failed insert ends the loop with rows already written before it; undoing them is
    // left to the caller's savepoint.
    if (auto inserted = insert_row(conn, "DayTrackers", row); !inserted) return fail(inserted.error());
  }
  return {};
}

// Rebuilds the contact's rows when its birthday list changed.
Status resync_day_trackers(DbConn& conn, const Json& payload) {
  const Json& body = field_or_null(payload, "body");
  // A body without the key leaves the rows alone, while a key holding null goes on as an empty
  // list and clears them.
  if (!body.is_object() || !body.contains("birthdays")) return {};
  const Json& customer = field_or_null(payload, "customer");
  auto list_or_empty = [](const Json& value) { return is_value_truthy(value) ? value : Json::array(); };
  Json old_list = list_or_empty(field_or_null(customer, "birthdays"));
  Json new_list = list_or_empty(field_or_null(body, "birthdays"));
  // The comparison covers order too, so a reordered list is rebuilt. A null on one side and an
  // empty list on the other count as equal.
  if (old_list == new_list) return {};
  const Json& shop_id = field_or_null(customer, "shopId");
  const Json& contact_id = field_or_null(customer, "contactId");
  // The delete has to come first: its filter is the shop and contact alone, so afterwards it would
  // remove the new rows as well.
  auto deleted = delete_rows(conn, "DayTrackers", day_trackers_of(customer));
  if (!deleted) return fail(deleted.error());
  // A truthy value that is not a list still clears the old rows but inserts none.
  return insert_day_trackers(conn, shop_id, contact_id, new_list.is_array() ? new_list : Json::array());
}

}  // namespace

Status count_new_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  const Json& body = field_or_null(payload, "body");
  CounterAmounts amounts;
  if (truthy_field(customer, "isCustomer")) amounts.emplace_back("noCustomer", 1);
  if (truthy_field(customer, "isSupplier")) amounts.emplace_back("noSupplier", 1);
  double debt = number_field(body, "oldDebtAmount");
  double debt_type = number_field(body, "oldDebtType");
  // An amount of 500 with type -1 adds 500 to debtFromSeller and 1 to both seller counts, and 0 to
  // the buyer columns. Any other type, or an amount that is zero or negative, moves no debt
  // column.
  if (debt > 0 && (debt_type == 1 || debt_type == -1)) {
    bool from_buyer = debt_type == 1;
    amounts.emplace_back("debtFromBuyer", from_buyer ? debt : 0);
    amounts.emplace_back("debtFromSeller", from_buyer ? 0 : debt);
    amounts.emplace_back("noDebtFromSeller", from_buyer ? 0 : 1);
    amounts.emplace_back("noDebtFromBuyer", from_buyer ? 1 : 0);
    amounts.emplace_back("totalNoDebtFromBuyer", from_buyer ? 1 : 0);
    amounts.emplace_back("totalNoDebtFromSeller", from_buyer ? 0 : 1);
  }
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  const Json& birthdays = field_or_null(customer, "birthdays");
  return insert_day_trackers(conn, field_or_null(customer, "shopId"), field_or_null(customer, "contactId"),
                             birthdays.is_array() ? birthdays : Json::array());
}

Status count_updated_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  const Json& body = field_or_null(payload, "body");
  // Only a real boolean in the body changes a role.
  auto set_to = [&](std::string_view key, bool value) {
    const Json& flag = field_or_null(body, key);
    return flag.is_boolean() && flag.get<bool>() == value;
  };
  // Counts move only when a role really changes: a customer already flagged isCustomer whose body
  // repeats true adds nothing. A flag missing from the body reads as null, matches neither value
  // and keeps the role.
  bool customer_before = truthy_field(customer, "isCustomer");
  bool supplier_before = truthy_field(customer, "isSupplier");
  CounterAmounts amounts;
  if (customer_before && set_to("isCustomer", false)) amounts.emplace_back("noCustomer", -1);
  if (supplier_before && set_to("isSupplier", false)) amounts.emplace_back("noSupplier", -1);
  if (!customer_before && set_to("isCustomer", true)) amounts.emplace_back("noCustomer", 1);
  if (!supplier_before && set_to("isSupplier", true)) amounts.emplace_back("noSupplier", 1);
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  return resync_day_trackers(conn, payload);
}

Status count_deleted_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  CounterAmounts amounts;
  // Only the role counts are taken back here; the debt columns raised at creation are not touched.
  if (truthy_field(customer, "isCustomer")) amounts.emplace_back("noCustomer", -1);
  if (truthy_field(customer, "isSupplier")) amounts.emplace_back("noSupplier", -1);
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  auto deleted = delete_rows(conn, "DayTrackers", day_trackers_of(customer));
  if (!deleted) return fail(deleted.error());
  return {};
}

Status count_imported_contacts(DbConn& conn, const Json& payload) {
  // The shop id sits at the top level of this payload, not under `customer`.
  return increment_shop_counters(conn, shop_id_of(payload),
                                 {{"noCustomer", number_field(payload, "numberOfNewContacts")}});
}

}  // namespace mirel
