#include "modules/contact/duplicates.hpp"

#include <algorithm>

#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
using F = StoreFilter;

}  // namespace

bool has_any_phone(const Json& body) {
  if (!body.is_object()) return false;
  const Json* phone = contact_member(body, "phone");
  if (phone && !phone->is_null() && !is_blank_text(stringify_js_value_in_contacts(phone))) return true;
  const Json* extra = contact_member(body, "extraPhones");
  if (!extra || !extra->is_array()) return false;
  return std::any_of(extra->begin(), extra->end(), [](const Json& item) {
    return is_value_truthy(item) && !is_blank_text(stringify_js_value_in_contacts(&item));
  });
}

Result<std::optional<Json>> find_contact_by_phone(DbConn& conn, std::string_view phone, std::string_view shop_id) {
  std::string text(phone);
  return select_first_row(conn, kContactsTable,
                          {F::Eq("shopId", std::string(shop_id)), F::Eq("active", true),
                           F::Or({F::Eq("phone", text), F::HasAll("extraPhones", {Json(text)})})});
}

Result<std::vector<Json>> find_same_name_contacts(DbConn& conn, std::string_view shop_id, std::string_view name,
                                                  std::vector<FieldName> columns) {
  const std::string key = normalize_search_text({std::optional<std::string_view>(name)});
  auto rows = select_rows(conn, kContactsTable,
                          StoreQuery{.filters = {F::Eq("shopId", std::string(shop_id)), F::Eq("active", true),
                                                 F::Raw("instr(\"textSearch\", ?) > 0", {Json(key)})},
                                     .columns = std::move(columns)});
  if (!rows) return fail(rows.error());
  const std::string name_key = fold_name_key(name);
  std::vector<Json> same;
  for (Json& row : *rows) {
    const Json* full_name = contact_member(row, "fullName");
    const std::string text = full_name && full_name->is_string() ? full_name->get<std::string>() : std::string();
    if (fold_name_key(text) == name_key) same.push_back(std::move(row));
  }
  return same;
}

bool is_phoneless_contact(const Json& row) {
  const Json* extra = contact_member(row, "extraPhones");
  return !contact_truthy(row, "phone") && !(extra && extra->is_array() && !extra->empty());
}

bool any_other_phoneless_contact(const std::vector<Json>& rows, std::string_view contact_id) {
  return std::any_of(rows.begin(), rows.end(), [&](const Json& row) {
    const Json* id = contact_member(row, "contactId");
    const bool other = !(id && id->is_string() && id->get_ref<const std::string&>() == contact_id);
    return other && is_phoneless_contact(row);
  });
}

}  // namespace mirel
