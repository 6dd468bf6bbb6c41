#include "modules/contact/duplicates.hpp"

#include <algorithm>

#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "store/sql_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
using F = StoreFilter;

// Both lookups read only index entries and the rows they may find, so a
// check costs the same in a book of any size: the phone on the (shopId,
// phone, textSearch) index, the extra phones on their side table's value
// index. The outer statement's shop and state terms carry a unary + so that
// the planner reads the matches by rowid and never walks the shop on one of
// its (shopId, ...) indexes instead; the matches come in rowid order, the
// order of a walk of the shop.
constexpr std::string_view kPhoneHolderSql =
    "SELECT \"contactId\" FROM \"Contacts\" WHERE rowid IN ("
    "SELECT rowid FROM \"Contacts\" INDEXED BY \"Contacts_shopId_phone_textSearch\" "
    "WHERE \"shopId\" = ?1 AND \"phone\" = ?2 "
    "UNION ALL SELECT c.rowid FROM \"Contacts_extraPhones\" e CROSS JOIN \"Contacts\" c ON c.\"contactId\" = e.\"_id\" "
    "WHERE e.\"value\" = ?2) AND +\"shopId\" = ?1 AND +\"active\" = 1 ORDER BY rowid LIMIT 1";

// The phone-less rows of the shop (a missing or an empty phone) whose search
// text holds the name's: the same index covers the search text, so the
// search reads the phone-less contacts' index entries and only the rows of
// the names found, never the rows with a phone.
constexpr std::string_view kPhonelessNamesakeSql =
    "SELECT \"contactId\" FROM \"Contacts\" WHERE rowid IN ("
    "SELECT rowid FROM \"Contacts\" INDEXED BY \"Contacts_shopId_phone_textSearch\" "
    "WHERE \"shopId\" = ?1 AND \"phone\" IS NULL AND instr(\"textSearch\", ?2) > 0 "
    "UNION ALL SELECT rowid FROM \"Contacts\" INDEXED BY \"Contacts_shopId_phone_textSearch\" "
    "WHERE \"shopId\" = ?1 AND \"phone\" = '' AND instr(\"textSearch\", ?2) > 0) "
    "AND +\"active\" = 1 ORDER BY rowid";

}  // namespace


bool has_any_phone(const Json& body) {
  if (!body.is_object()) return false;
  const Json* phone = member_of(body, "phone");
  if (phone && !phone->is_null() && !is_blank_text(json_text_whole_as_integer_or_undefined(phone))) return true;
  const Json* extra = member_of(body, "extraPhones");
  if (!extra || !extra->is_array()) return false;
  return std::any_of(extra->begin(), extra->end(), [](const Json& item) {
    return is_value_truthy(item) && !is_blank_text(json_text_whole_as_integer_or_undefined(&item));
  });
}

Result<std::optional<Json>> find_contact_by_phone(DbConn& conn, std::string_view phone, std::string_view shop_id) {
  auto ids = query_string_column(conn, kPhoneHolderSql, {SqlValue(std::string(shop_id)), SqlValue(std::string(phone))});
  if (!ids) return fail(ids.error());
  if (ids->empty()) return std::optional<Json>();
  return select_first_row(conn, kContactsTable, {F::Eq("contactId", ids->front())});
}

Result<std::vector<Json>> find_same_name_contacts(DbConn& conn, std::string_view shop_id, std::string_view name,
                                                  std::vector<FieldName> columns) {
  const std::string key = normalize_search_text({std::optional<std::string_view>(name)});
  auto ids = query_string_column(conn, kPhonelessNamesakeSql, {SqlValue(std::string(shop_id)), SqlValue(key)});
  if (!ids) return fail(ids.error());
  auto rows = load_rows_in_key_order(conn, kContactsTable, "contactId", *ids, columns);
  if (!rows) return fail(rows.error());
  const std::string name_key = fold_name_key(name);
  std::vector<Json> same;
  for (Json& row : *rows) {
    const Json* full_name = member_of(row, "fullName");
    const std::string text = full_name && full_name->is_string() ? full_name->get<std::string>() : std::string();
    if (fold_name_key(text) == name_key) same.push_back(std::move(row));
  }
  return same;
}

bool is_phoneless_contact(const Json& row) {
  const Json* extra = member_of(row, "extraPhones");
  return !truthy_field(row, "phone") && !(extra && extra->is_array() && !extra->empty());
}

bool any_other_phoneless_contact(const std::vector<Json>& rows, std::string_view contact_id) {
  return std::any_of(rows.begin(), rows.end(), [&](const Json& row) {
    const Json* id = member_of(row, "contactId");
    const bool other = !(id && id->is_string() && id->get_ref<const std::string&>() == contact_id);
    return other && is_phoneless_contact(row);
  });
}

}  // namespace mirel
