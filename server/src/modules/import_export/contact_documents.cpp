/*
 * Keeps import documents in step with their supplier's contact record, through reads and updates
 * scoped to one shop. Both merge entry points go through one helper and differ in the table they
 * name. The search refresh reads the contact's orders, rebuilds each text from the order and the
 * contact passed in, and writes it back row by row.
 */
#include "modules/import_export/contact_documents.hpp"

#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {

std::string contact_import_search_text(const Json& order, const Json& contact) {
  std::vector<std::optional<std::string>> texts = {
      read_opt_string_field(order, "warehouseCode"), read_opt_string_field(order, "invoiceCode"),
      read_opt_string_field(order, "note"), read_opt_string_field(contact, "phone")};
  // Each extra phone becomes an entry of its own, so a contact with two of them gives seven texts
  // in all.
  for (std::string& phone : read_string_list(member_of(contact, "extraPhones"))) texts.emplace_back(std::move(phone));
  texts.push_back(read_opt_string_field(contact, "fullName"));
  // The views point into texts, so texts must be complete before this line; a later push_back
  // could reallocate it and leave them dangling.
  std::vector<std::optional<std::string_view>> views(texts.begin(), texts.end());
  return normalize_search_text(views);
}

Status move_to_contact(DbConn& conn, std::string_view table, std::string_view from_contact, std::string_view to_contact,
                       std::string_view shop_id) {
  auto moved = update_rows(
      conn, table, Json{{"contactId", std::string(to_contact)}},
      {StoreFilter::Eq("contactId", std::string(from_contact)), StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!moved) return fail(moved.error());
  return {};
}

}  // namespace

Status move_import_orders_to_contact(DbConn& conn, std::string_view from_contact, std::string_view to_contact,
                                     std::string_view shop_id) {
  return move_to_contact(conn, "ImportOrders", from_contact, to_contact, shop_id);
}

Status move_import_lines_to_contact(DbConn& conn, std::string_view from_contact, std::string_view to_contact,
                                    std::string_view shop_id) {
  return move_to_contact(conn, "ImportLines", from_contact, to_contact, shop_id);
}

Status refresh_import_order_search_texts(DbConn& conn, std::string_view contact_id, std::string_view shop_id,
                                         const Json& contact) {
  // The three text columns feed contact_import_search_text and orderId addresses the write below.
  // A field added to the search text must be added to this column list too.
  auto orders =
      select_rows(conn, "ImportOrders",
                  StoreQuery{.filters = {StoreFilter::Eq("contactId", std::string(contact_id)),
                                         StoreFilter::Eq("shopId", std::string(shop_id))},
                             .columns = std::vector<FieldName>{"orderId", "warehouseCode", "invoiceCode", "note"}});
  if (!orders) return fail(orders.error());
  for (const Json& order : *orders) {
    auto written = update_rows(conn, "ImportOrders", Json{{"textSearch", contact_import_search_text(order, contact)}},
                               {StoreFilter::Eq("orderId", read_string_field(order, "orderId"))});
    if (!written) return fail(written.error());
  }
  return {};
}

}  // namespace mirel
