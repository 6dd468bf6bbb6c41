/*
 * Finds the contact an event concerns, preferring the stored row to the copy in the payload.
 */
#include "modules/contact/event_contact.hpp"

#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<std::optional<Json>> find_contact_or_fallback(DbConn& conn, const std::optional<std::string>& id,
                                                     const Json* fallback) {
  if (id) {
    auto row = find_contact_by_id_only(conn, *id);
    if (!row) return fail(row.error());
    if (*row) return row;
  }
  // Reached without an id or when no row has it; a store error has already returned. The fallback
  // needs a contactId member, whose value is not checked.
  if (fallback && fallback->is_object() && fallback->contains("contactId")) return std::optional<Json>(*fallback);
  return std::optional<Json>();
}

Result<std::optional<Json>> find_payload_customer_contact(DbConn& conn, const Json& payload,
                                                          std::string_view order_key) {
  const Json& customer = field_or_null(payload, "customer");
  std::optional<std::string> id = nonempty_text_member(customer, "contactId");
  // The order's contactId is tried only when the customer gives none.
  if (!id) id = nonempty_text_member(field_or_null(payload, order_key), "contactId");
  return find_contact_or_fallback(conn, id, &customer);
}

}  // namespace mirel
