/*
 * Finds the contact behind a money entry and copies its display fields onto the entry. The
 * resolving functions first use what the caller already holds and query Contacts through
 * find_contact_by_id_any_shop only when that gives nothing.
 */
#include "modules/money/contact_lookup.hpp"

#include "modules/money/display_text.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_contact_by_id_any_shop(DbConn& conn, const Json& contact_id) {
  if (!contact_id.is_string()) return std::optional<Json>();
  return select_first_row(conn, "Contacts", {StoreFilter::Eq("contactId", contact_id)});
}

Result<Json> contact_or_lookup(DbConn& conn, const Json& given, const Json& contact_id) {
  if (given.is_object()) return given;
  auto found = find_contact_by_id_any_shop(conn, contact_id);
  if (!found) return fail(found.error());
  // `found` has two layers, a store result around an optional row, hence the double dereference; a
  // missing row is a normal outcome and becomes null, not an error.
  return *found ? std::move(**found) : Json();
}

Result<Json> payload_contact_name(DbConn& conn, const Json& payload, const Json& fallback) {
  const Json& named = field_or_null(field_or_null(payload, "Contact"), "fullName");
  // Only null falls through to the next source; an empty fullName is returned as it stands.
  if (!named.is_null()) return named;
  const Json& fallback_name = field_or_null(fallback, "fullName");
  if (!fallback_name.is_null()) return fallback_name;
  auto found = find_contact_by_id_any_shop(conn, field_or_null(payload, "contactId"));
  if (!found) return fail(found.error());
  return *found ? field_or_null(**found, "fullName") : Json();
}

void stamp_entry_party(Json& entry, const Json& contact, std::string_view shop_id, std::string_view employee_id) {
  entry["shopId"] = std::string(shop_id);
  entry["employeeId"] = std::string(employee_id);
  const Json& full_name = field_or_null(contact, "fullName");
  const Json& phone = field_or_null(contact, "phone");
  // Reads note and amount from the entry itself, so both must be set before the stamp.
  entry["textSearch"] =
      search_text_of_values({full_name, phone, field_or_null(entry, "note"), field_or_null(entry, "amount")});
  entry["contactName"] = full_name;
  entry["contactPhone"] = phone;
}

}  // namespace mirel
