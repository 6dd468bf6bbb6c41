/*
 * Reads and writes the SellOrders, SellLines, Contacts, PayBooks and Products tables through fixed
 * filters, and shapes the JSON rows that come back. A single-row lookup has three outcomes: an
 * error, success with an empty optional when no row matches, or the row, so a caller tests the
 * Result first and the optional second. The writers pass an error on but drop whatever else the
 * call returned, so success does not say whether a row was changed. The remaining helpers work on
 * JSON alone and need no connection.
 */
#include "modules/orders/store.hpp"

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

Result<std::optional<Json>> find_sell_order_by_id(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return select_first_row(
      conn, "SellOrders",
      {StoreFilter::Eq("orderId", std::string(order_id)), StoreFilter::Eq("shopId", std::string(shop_id))});
}

Result<std::optional<Json>> find_contact_by_id(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                               bool only_active) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("contactId", std::string(contact_id)),
                                      StoreFilter::Eq("shopId", std::string(shop_id))};
  // Without this condition an inactive contact is found as well.
  if (only_active) filters.push_back(StoreFilter::Eq("active", true));
  return select_first_row(conn, "Contacts", std::move(filters));
}

Result<std::optional<Json>> find_order_debt_entry(DbConn& conn, std::string_view shop_id, std::string_view doc_id) {
  // The true beside createdAt sorts descending, so the limit of 1 keeps the newest entry. An entry
  // must pass all four filters, so an older live one is returned when a newer one has another
  // aliveStatus.
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::Eq("referFromId", std::string(doc_id)),
                                                 StoreFilter::In("type", {2, 1}), StoreFilter::Eq("aliveStatus", 1)},
                                     .order = {{"createdAt", true}}});
  if (!rows) return fail(rows.error());
  // No entry is a normal answer, kept apart from a failed query.
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

Result<std::vector<Json>> find_payments_of_pay_book(DbConn& conn, std::string_view pay_book_id,
                                                    std::string_view shop_id, std::string_view contact_id) {
  // HasAll with one id asks that payForIds contain it, whatever other ids stand beside it, so an
  // entry that pays several debts turns up for each of them. The rowid settles the order of
  // entries with the same time.
  return select_rows(conn, "PayBooks",
                     StoreQuery{.filters = {StoreFilter::HasAll("payForIds", {std::string(pay_book_id)}),
                                            StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("contactId", std::string(contact_id))},
                                .order = {{"time", false}, {"rowid", false}}});
}

Result<std::optional<Json>> find_active_product(DbConn& conn, std::string_view product_id) {
  return select_first_row(conn, "Products",
                          {StoreFilter::Eq("active", true), StoreFilter::Eq("productId", std::string(product_id))});
}

Status update_sell_order_value(DbConn& conn, std::string_view order_id, const Json& changes) {
  auto written = update_rows(conn, "SellOrders", changes, {StoreFilter::Eq("orderId", std::string(order_id))});
  if (!written) return fail(written.error());
  return {};
}

Status delete_order_lines(DbConn& conn, std::string_view order_id, std::string_view shop_id) {
  auto removed =
      delete_rows(conn, "SellLines",
                  {StoreFilter::Eq("orderId", std::string(order_id)), StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!removed) return fail(removed.error());
  return {};
}

Json new_shop_record(const Session& session, const Json& data) {
  // The session's ownerId is what lands in employeeId. A shopId or employeeId inside data replaces
  // the session's value, and data that is not an object adds nothing.
  Json record = {{"shopId", session.shopId}, {"employeeId", session.ownerId}};
  return merge_object_fields(&record, data);
}

std::string pick_order_code(const Json& order) {
  // A number counts as a code too: 15 gives "15". An empty text is treated like a missing one and
  // falls through to orderCode.
  auto option = read_opt_string_field(order, "optionOrderCode");
  if (option && !option->empty()) return *option;
  return read_opt_string_field(order, "orderCode").value_or("");
}

Json index_pay_books_by_id(const std::vector<Json>& rows) {
  Json index = Json::object();
  // A row without a payBookId goes under the empty key. Rows are copied whole, so the index does
  // not depend on the vector afterwards.
  for (const Json& row : rows) index[read_string_field(row, "payBookId")] = row;
  return index;
}

bool uses_order_code_option(const Json& shop) {
  const Json* settings = member_of(shop, "saleSettings");
  // Missing or malformed settings count as yes, so only an explicit number can turn the option
  // off.
  if (settings == nullptr || !settings->is_object()) return true;
  const Json* type = member_of(*settings, "orderCodeType");
  if (type == nullptr || !type->is_number()) return true;
  // The fraction is dropped before the test: 0.9 gives 0 and so false, while 1 and -1 give true.
  // The text "0" never gets here, because it is not a number.
  return saturating_trunc_to_i64(type->get<double>()) != 0;
}

Result<std::int64_t> count_orders_since(DbConn& conn, std::string_view shop_id, std::int64_t kind_of_order,
                                        std::string_view since) {
  return count_rows_where(
      conn, "SellOrders",
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("kindOfOrder", kind_of_order),
       StoreFilter::Ge("createdAt", std::string(since))});
}

}  // namespace mirel
