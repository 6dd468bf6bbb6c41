/*
 * Reads the products, contacts and debt entries that import and export documents point to, with a
 * shop condition in each query. The single-record lookups share one helper, which keeps a store
 * error apart from a plain absence.
 */
#include "modules/import_export/document_lookups.hpp"

#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Overrides the query's limit with 1, so when several rows match, the query's order decides which
// one is returned. No match is a successful empty optional, not a failure.
Result<std::optional<Json>> first_row(DbConn& conn, std::string_view table, StoreQuery query) {
  query.limit = 1;
  auto rows = select_rows(conn, table, std::move(query));
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

}  // namespace

Result<Json> load_line_products_map(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids) {
  std::vector<Json> keys(ids.begin(), ids.end());
  auto rows = select_rows(
      conn, "Products",
      StoreQuery{.filters = {F::Eq("shopId", std::string(shop_id)), F::In("productId", keys), F::Eq("active", true)}});
  if (!rows) return fail(rows.error());
  Json map = Json::object();
  for (Json& row : *rows) {
    // A row whose productId is not a text is left out of the map, and its lines then count as
    // having no product.
    const Json& id = row["productId"];
    if (id.is_string()) map[id.get<std::string>()] = std::move(row);
  }
  return map;
}

Result<std::optional<Json>> find_active_contact_of_shop(DbConn& conn, std::string_view contact_id,
                                                        std::string_view shop_id) {
  return first_row(conn, "Contacts",
                   StoreQuery{.filters = {F::Eq("contactId", std::string(contact_id)),
                                          F::Eq("shopId", std::string(shop_id)), F::Eq("active", true)}});
}

Result<std::optional<Json>> find_contact_of_shop(DbConn& conn, std::string_view contact_id, std::string_view shop_id) {
  return first_row(
      conn, "Contacts",
      StoreQuery{.filters = {F::Eq("contactId", std::string(contact_id)), F::Eq("shopId", std::string(shop_id))}});
}

// Uses the same debt conditions as check_order_debt_not_offset, so a change to what counts as live
// debt concerns both places.
Result<std::optional<Json>> find_order_debt_pay_book(DbConn& conn, std::string_view order_id,
                                                     std::string_view shop_id) {
  return first_row(
      conn, "PayBooks",
      StoreQuery{.filters = {F::Eq("shopId", std::string(shop_id)), F::Eq("referFromId", std::string(order_id)),
                             F::In("type", {1, 2}), F::Eq("aliveStatus", 1)},
                 .order = {{"createdAt", true}}});
}

}  // namespace mirel
