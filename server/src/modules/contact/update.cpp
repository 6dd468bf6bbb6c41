#include "modules/contact/update.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/contact/birthdays.hpp"
#include "modules/contact/duplicates.hpp"
#include "modules/events/contact.hpp"
#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "modules/mod/event_bus.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const FieldRule kUpdateRules[] = {
    {.name = "contactId", .kind = FieldKind::Uuid, .required = true},
    {.name = "fullName", .kind = FieldKind::NonEmptyText, .max_chars = 255},
    {.name = "phone", .kind = FieldKind::Phone, .nullable = true},
    {.name = "remindTimeReturn", .kind = FieldKind::Time, .nullable = true},
    {.name = "remindNote", .kind = FieldKind::Text, .nullable = true},
    {.name = "groupId", .kind = FieldKind::Number},
    {.name = "textNote", .kind = FieldKind::Text, .nullable = true},
    {.name = "address", .kind = FieldKind::Address, .nullable = true},
    {.name = "extraAddresses", .kind = FieldKind::ObjectOrNullList},
    {.name = "noteImages", .kind = FieldKind::NonEmptyTextList},
    {.name = "extraPhones", .kind = FieldKind::NonEmptyTextList, .max_chars = 20},
    {.name = "bankInfo", .kind = FieldKind::Text, .nullable = true},
    {.name = "defaultWholesale", .kind = FieldKind::BoolLike},
    {.name = "isCustomer", .kind = FieldKind::BoolLike},
    {.name = "isSupplier", .kind = FieldKind::BoolLike},
    {.name = "priceListId", .kind = FieldKind::Number},
    {.name = "labelIds", .kind = FieldKind::UuidList},
    {.name = "taxInfo", .kind = FieldKind::Object},
    {.name = "birthdays", .kind = FieldKind::NonEmptyTextList, .max_chars = 20},
    {.name = "messengerName", .kind = FieldKind::Text, .nullable = true, .max_chars = 100},
    {.name = "socialNetwork", .kind = FieldKind::Object},
};

// A copy of the change's value under `key` when truthy, else of the stored
// one; none when neither has the key.
std::optional<Json> pick_truthy_or_stored_value(const Json& changes, const Json& stored, std::string_view key) {
  const Json* value = member_of(changes, key);
  if (is_json_truthy(value)) return *value;
  if (const Json* kept = member_of(stored, key)) return *kept;
  return std::nullopt;
}

// The change's value when the change has the key (null included), else the
// stored one; none when neither has it.
std::optional<Json> changed_or_stored_value(const Json& changes, const Json& stored, std::string_view key) {
  if (const Json* value = member_of(changes, key)) return *value;
  if (const Json* kept = member_of(stored, key)) return *kept;
  return std::nullopt;
}

const Json* present(const std::optional<Json>& value) { return value ? &*value : nullptr; }

// EXIST_MEMBER for the first phone of the change that another active contact
// of the shop holds.
Status check_phones(DbConn& conn, const Session& session, const Json& changes, std::string_view contact_id) {
  const Json* phone = member_of(changes, "phone");
  const Json* extra = member_of(changes, "extraPhones");
  if (!is_json_truthy(phone) && !is_json_truthy(extra)) return {};
  std::vector<std::string> phones;
  if (is_json_truthy(phone)) phones.push_back(json_text_whole_as_integer_or_undefined(phone));
  for (std::string& text : strings_from_json_array(extra)) phones.push_back(std::move(text));
  for (const std::string& p : phones) {
    auto found = find_contact_by_phone(conn, p, session.shopId);
    if (!found) return fail(found.error());
    if (!*found) continue;
    const Json* id = member_of(**found, "contactId");
    if (!(id && id->is_string() && id->get_ref<const std::string&>() == contact_id))
      return fail_message("EXIST_MEMBER", fmt::format("Đã tồn tại khách hàng trùng số điện thoại {}", p));
  }
  return {};
}

// EXIST_CUSTOMER_SAME_NAME when the contact is left without phones and
// another phone-less contact has its name; the name is written trimmed then.
Status check_name(DbConn& conn, const Session& session, Json& changes, std::string_view contact_id) {
  if (truthy_field(changes, "phone") || !clone_array_or_empty(member_of(changes, "extraPhones")).empty() ||
      !truthy_field(changes, "fullName"))
    return {};
  const std::string name(trim_unicode_whitespace(json_text_whole_as_integer_or_undefined(&changes["fullName"])));
  changes["fullName"] = name;
  auto same = find_same_name_contacts(conn, session.shopId, lower_case_full(name), contact_columns_plus({}));
  if (!same) return fail(same.error());
  if (any_other_phoneless_contact(*same, contact_id)) return fail_code("EXIST_CUSTOMER_SAME_NAME");
  return {};
}

// Moves the first element of a list member into the main member when the
// main one is missing (phone, address); the rest stays in the list.
void promote_first(Json& changes, const char* main, const char* list) {
  Json items = clone_array_or_empty(member_of(changes, list));
  if (items.empty()) return;
  changes[main] = items.front();
  items.erase(items.begin());
  changes[list] = std::move(items);
}

// The derived keys: search text and name length, from the change over the
// stored row.
void add_derived_keys(Json& changes, const Json& stored) {
  auto phone = changed_or_stored_value(changes, stored, "phone");
  auto name = pick_truthy_or_stored_value(changes, stored, "fullName");
  auto note = pick_truthy_or_stored_value(changes, stored, "textNote");
  auto extra = changed_or_stored_value(changes, stored, "extraPhones");
  std::optional<Json> joined;
  if (extra && extra->is_array()) joined = Json(join_with_spaces(strings_from_json_array(&*extra)));
  changes["textSearch"] = build_contact_search_text(
      {present(phone), present(name), present(note), present(joined), member_of(stored, "contactCode")});
  changes["lengthName"] = contact_name_length(json_text_whole_as_integer_or_undefined(present(name)));
}

}  // namespace

Result<Json> check_update_contact_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kUpdateRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> update_contact(DbConn& conn, const Session& session, const Json& body) {
  const std::string contact_id = body.at("contactId").get<std::string>();
  auto stored = load_active_contact(conn, contact_id, session.shopId);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail_code("NOT_EXIST_CUSTOMER");
  Json changes = body;
  changes.erase("contactId");
  if (auto ok = normalize_birthdays(changes); !ok) return fail(ok.error());
  const bool walk_in = is_walk_in_customer(session, contact_id);
  if (walk_in) {
    changes.erase("fullName");
    changes.erase("phone");
    if (changes.empty()) return Json::object();
  }
  if (auto ok = check_phones(conn, session, changes, contact_id); !ok) return fail(ok.error());
  if (auto ok = check_name(conn, session, changes, contact_id); !ok) return fail(ok.error());
  if (!truthy_field(changes, "phone") && !walk_in) promote_first(changes, "phone", "extraPhones");
  add_derived_keys(changes, **stored);
  const Json* customer = member_of(changes, "isCustomer");
  const Json* supplier = member_of(changes, "isSupplier");
  if (customer && supplier && *customer == false && *supplier == false) changes["isCustomer"] = true;
  const Json* address = member_of(changes, "address");
  if (!address || address->is_null()) promote_first(changes, "address", "extraAddresses");
  drop_undeclared_members(changes);
  if (auto written = update_contact_by_id(conn, contact_id, changes); !written) return fail(written.error());
  emit_event(conn, session, kUpdateCustomer, Json{{"body", changes}, {"customer", **stored}});
  return Json::object();
}

}  // namespace mirel
