/*
 * Checks the body of a new contact, then stores the contact and its opening debt.
 * check_create_contact_body has to come first, since create_contact reads fullName without testing
 * for it. In create_contact the clash search, code, insert, debt booking and event follow one
 * another, and a failed step ends the call. Nothing here rolls back, so an error after the insert
 * leaves the row for the caller's transaction to undo.
 */
#include "modules/contact/create.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "modules/contact/birthdays.hpp"
#include "modules/contact/duplicates.hpp"
#include "modules/events/contact.hpp"
#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/remind.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kOldDebtTypes[] = {0, 1, -1};
// Only fullName is required, which is what lets create_contact read it with at(). The other fields
// may be absent, and those marked nullable may also be null.
const FieldRule kCreateRules[] = {
    {.name = "fullName", .kind = FieldKind::NonEmptyText, .required = true, .max_chars = 255},
    {.name = "phone", .kind = FieldKind::Phone, .nullable = true},
    {.name = "address", .kind = FieldKind::Address, .nullable = true},
    {.name = "remindTimeReturn", .kind = FieldKind::Time, .nullable = true},
    {.name = "remindNote", .kind = FieldKind::NonEmptyText, .nullable = true},
    {.name = "textNote", .kind = FieldKind::Text, .nullable = true},
    {.name = "isCustomer", .kind = FieldKind::BoolLike},
    {.name = "isSupplier", .kind = FieldKind::BoolLike},
    {.name = "noteImages", .kind = FieldKind::NonEmptyTextList},
    {.name = "extraPhones", .kind = FieldKind::NonEmptyTextList, .max_chars = 20},
    {.name = "bankInfo", .kind = FieldKind::Text, .nullable = true},
    {.name = "socialNetwork", .kind = FieldKind::Object},
    {.name = "birthdays", .kind = FieldKind::NonEmptyTextList, .max_chars = 20},
    {.name = "messengerName", .kind = FieldKind::Text, .nullable = true, .max_chars = 100},
    {.name = "groupId", .kind = FieldKind::Number},
    {.name = "labelIds", .kind = FieldKind::UuidList},
    {.name = "oldDebtType", .kind = FieldKind::NumberOneOf, .allowed = kOldDebtTypes},
    {.name = "oldDebtAmount", .kind = FieldKind::NonNegativeNumber},
};

// The phone, then the extra phones, each when truthy and not blank.
std::vector<std::string> request_phones(const Json& body) {
  std::vector<std::string> phones;
  const Json* phone = member_of(body, "phone");
  if (is_json_truthy(phone)) {
    std::string text = json_text_whole_as_integer_or_undefined(phone);
    if (!is_blank_text(text)) phones.push_back(std::move(text));
  }
  const Json* extra = member_of(body, "extraPhones");
  if (extra && extra->is_array())
    for (const Json& item : *extra) {
      if (!is_value_truthy(item)) continue;
      std::string text = json_text_whole_as_integer_or_undefined(&item);
      if (!is_blank_text(text)) phones.push_back(std::move(text));
    }
  return phones;
}

// The duplicate refusal of a new contact, if any.
Result<std::optional<ContactClash>> find_clash(DbConn& conn, const Session& session, const Json& body,
                                               const std::string& name) {
  if (has_any_phone(body)) {
    // The first phone already held ends the search, so the clash carries one contact even when a
    // later phone belongs to somebody else.
    for (const std::string& phone : request_phones(body)) {
      auto found = find_contact_by_phone(conn, phone, session.shopId);
      if (!found) return fail(found.error());
      if (*found) return std::optional<ContactClash>(ContactClash{"EXIST_MEMBER", Json::array({std::move(**found)})});
    }
    // With a phone in the request the name is not compared at all: two contacts of the same name
    // may exist when their phones differ.
    return std::optional<ContactClash>();
  }
  const std::string lowered = lower_case_full(trim_unicode_whitespace(name));
  auto same = find_same_name_contacts(conn, session.shopId, lowered, contact_columns_plus({}));
  if (!same) return fail(same.error());
  ContactClash clash{"EXIST_CUSTOMER_SAME_NAME"};
  std::vector<std::string> kept_ids;
  for (Json& row : *same) {
    // The lookup tests the phone column alone, so a namesake that has only extra phones still
    // comes back and is dropped here.
    if (!is_phoneless_contact(row)) continue;
    const std::string id = json_text_whole_as_integer_or_undefined(member_of(row, "contactId"));
    // Each contactId is listed once, at its first place in the row order.
    if (std::find(kept_ids.begin(), kept_ids.end(), id) != kept_ids.end()) continue;
    kept_ids.push_back(id);
    clash.rows.push_back(std::move(row));
  }
  if (clash.rows.empty()) return std::optional<ContactClash>();
  return std::optional<ContactClash>(std::move(clash));
}

// The stored form of a checked body: code, trimmed name, owner keys, name
// length, search text, the customer flag and the opening debt.
Json new_contact_record(const Session& session, Json body, const std::string& code, double debt, double debt_type) {
  // Held as a string of its own, because the fullName it is trimmed from is replaced below.
  const std::string name(trim_unicode_whitespace(body.at("fullName").get_ref<const std::string&>()));
  body["contactCode"] = code;
  body["fullName"] = name;
  body["shopId"] = session.shopId;
  body["employeeId"] = session.ownerId;
  body["lengthName"] = contact_name_length(name);
  // Built after the code and the trimmed name are in the body, so that it sees the stored values
  // and not the sent ones.
  body["textSearch"] = contact_search_text_of(body);
  const Json* customer = member_of(body, "isCustomer");
  const Json* supplier = member_of(body, "isSupplier");
  // A contact sent as neither customer nor supplier becomes a customer. Both flags must be present
  // and false; if one is missing, they stay as sent.
  if (customer && supplier && *customer == false && *supplier == false) body["isCustomer"] = true;
  // A debt of 500 with type 1 becomes debtFromBuyer 500, with type -1 debtFromSeller 500. Type 0
  // or an amount of 0 sets neither.
  if (debt > 0 && debt_type == 1) body["debtFromBuyer"] = make_json_number(debt);
  if (debt > 0 && debt_type == -1) body["debtFromSeller"] = make_json_number(debt);
  // Runs last so that the members set above pass through it too. The debt came in as arguments and
  // does not depend on what is dropped here.
  drop_undeclared_members(body);
  return body;
}

}  // namespace

// On success the body is moved into the result, so the caller must go on with the result and not
// with its argument.
Result<Json> check_create_contact_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kCreateRules); !ok) return fail(ok.error());
  if (auto ok = normalize_birthdays(body); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> create_contact(DbConn& conn, const Session& session, const Json& body, ContactClash* clash) {
  const std::string name = body.at("fullName").get<std::string>();
  auto found = find_clash(conn, session, body, name);
  if (!found) return fail(found.error());
  if (*found) {
    // The code is copied first, because the next line moves the clash away.
    std::string code = (*found)->code;
    if (clash) *clash = std::move(**found);
    return fail_code(code);
  }
  auto code = generate_unique_contact_code(conn, session.shopId);
  if (!code) return fail(code.error());
  const double debt = number_field(body, "oldDebtAmount");
  const double debt_type = number_field(body, "oldDebtType");
  Json record = new_contact_record(session, body, *code, debt, debt_type);
  auto row = insert_row(conn, kContactsTable, record);
  if (!row) return fail(row.error());
  // The same condition as in new_contact_record: a debt set on the row also gets its booking, so
  // the two tests must change together. Type 1 is passed on as 2, type -1 as 1.
  if (debt > 0 && (debt_type == 1 || debt_type == -1))
    if (auto booked = write_opening_debt(conn, session, *row, debt, debt_type == 1 ? 2 : 1); !booked)
      return fail(booked.error());
  // Raised after both writes, when the contact and its debt are stored. The event takes a copy of
  // the row, so the row may be moved out only afterwards.
  emit_event(conn, session, kCreateCustomer,
             Json{{"customer", *row}, {"body", record}, {"employeeId", session.ownerId}});
  return Json{{"customer", std::move(*row)}};
}

}  // namespace mirel
