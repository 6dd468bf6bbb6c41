/*
 * Builds order documents out of separate reads, joining lines to products and orders to contacts
 * in memory by id. Each of these joins gathers the distinct text ids, fetches their rows in one
 * query and skips that query when there are no ids; a row without a match gets null rather than a
 * missing key. The line join takes its table as a parameter, so export orders use it too. Two
 * helpers stand apart: one reduces products to the smallest unit of each classify, the other
 * writes a payment row.
 */
#include "modules/import_export/import_document.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/orders/order_pays.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

std::vector<FieldName> field_names(std::span<const std::string_view> columns) {
  return std::vector<FieldName>(columns.begin(), columns.end());
}

// The columns of a row, in the given order (null where the row lacks one).
Json pick_columns(const Json& row, std::span<const std::string_view> columns) {
  // Built up from an empty object, so a column that was read but not asked for is left out of the
  // result.
  Json out = Json::object();
  for (std::string_view column : columns) out[std::string(column)] = field_or_null(row, column);
  return out;
}

// The order's contact, with every column when no list is given. Null stands both for an order
// whose contactId is not a text, where nothing is read, and for a contact whose row is not found.
Result<Json> read_detail_contact(DbConn& conn, const Json& order,
                                 std::optional<std::span<const std::string_view>> columns) {
  const Json& contact_id = field_or_null(order, "contactId");
  if (!contact_id.is_string()) return Json();
  StoreQuery query{.limit = 1, .filters = {F::Eq("contactId", contact_id)}};
  if (columns) query.columns = field_names(*columns);
  auto rows = select_rows(conn, "Contacts", std::move(query));
  if (!rows) return fail(rows.error());
  return rows->empty() ? Json() : std::move(rows->front());
}

}  // namespace

// Takes two queries however many lines the order has, or one when no line has a text productId. An
// order without lines gives an empty array, not an error.
Result<Json> read_lines_with_products(DbConn& conn, std::string_view lines_table, const Json& order_id,
                                      std::span<const std::string_view> columns) {
  auto lines = select_rows(conn, lines_table, StoreQuery{.filters = {F::Eq("orderId", order_id)}});
  if (!lines) return fail(lines.error());
  std::vector<Json> ids;
  std::unordered_set<std::string> seen;
  for (const Json& line : *lines) {
    const Json& id = field_or_null(line, "productId");
    // The insert reports true only the first time an id is seen, so a product named on three lines
    // is asked for once.
    if (id.is_string() && seen.insert(id.get<std::string>()).second) ids.push_back(id);
  }
  std::unordered_map<std::string, Json> products;
  if (!ids.empty()) {
    std::vector<FieldName> read = field_names(columns);
    // The join needs productId even when the caller's columns leave it out; pick_columns then
    // keeps it out of the answer unless the caller listed it.
    read.emplace_back("productId");
    auto rows = select_rows(conn, "Products", StoreQuery{.filters = {F::In("productId", ids)}, .columns = read});
    if (!rows) return fail(rows.error());
    for (Json& row : *rows) {
      const Json& id = field_or_null(row, "productId");
      if (id.is_string()) products.emplace(id.get<std::string>(), pick_columns(row, columns));
    }
  }
  Json out = Json::array();
  for (Json& line : *lines) {
    const Json& id = field_or_null(line, "productId");
    auto found = id.is_string() ? products.find(id.get<std::string>()) : products.end();
    // The product is copied, not moved, because a later line may name the same one.
    line["Product"] = found == products.end() ? Json() : found->second;
    out.push_back(std::move(line));
  }
  return out;
}

Result<std::optional<Json>> load_import_order_detail(DbConn& conn, std::string_view order_id, std::string_view shop_id,
                                                     std::span<const std::string_view> product_columns,
                                                     std::optional<std::span<const std::string_view>> contact_columns) {
  auto found = find_import_order(conn, order_id, shop_id);
  // An error and an empty result both go back as they are: a missing order is a successful answer
  // with nothing in it, and the caller picks the code for it.
  if (!found || !*found) return found;
  Json order = std::move(**found);
  auto contact = read_detail_contact(conn, order, contact_columns);
  if (!contact) return fail(contact.error());
  auto lines = read_lines_with_products(conn, kImportLinesTable, order["orderId"], product_columns);
  if (!lines) return fail(lines.error());
  auto pays = select_rows(conn, kOrderPaysTable, StoreQuery{.filters = {F::Eq("orderId", order["orderId"])}});
  if (!pays) return fail(pays.error());
  // The three members are added only once all the reads have succeeded. Contact may be null, while
  // ImportLines and OrderPays are lists even when empty.
  order["Contact"] = std::move(*contact);
  order["ImportLines"] = std::move(*lines);
  order["OrderPays"] = Json(std::move(*pays));
  return std::optional<Json>(std::move(order));
}

// Gives each row a `Contact` of contactId, phone and fullName, or null, with one query for the
// whole set. The rows are changed only after that query has succeeded, so on an error they are as
// the caller passed them. Orders that share a contact each get their own copy.
Status attach_contacts_to_import_orders(DbConn& conn, std::vector<Json>& rows) {
  std::vector<Json> ids;
  std::unordered_set<std::string> seen;
  for (const Json& row : rows) {
    const Json& id = field_or_null(row, "contactId");
    if (id.is_string() && seen.insert(id.get<std::string>()).second) ids.push_back(id);
  }
  std::unordered_map<std::string, Json> contacts;
  if (!ids.empty()) {
    auto found = select_rows(conn, "Contacts",
                             StoreQuery{.filters = {F::In("contactId", ids)},
                                        .columns = std::vector<FieldName>{"contactId", "phone", "fullName"}});
    if (!found) return fail(found.error());
    for (Json& contact : *found) {
      const Json& id = field_or_null(contact, "contactId");
      if (id.is_string()) contacts.emplace(id.get<std::string>(), std::move(contact));
    }
  }
  for (Json& row : rows) {
    const Json& id = field_or_null(row, "contactId");
    auto match = id.is_string() ? contacts.find(id.get<std::string>()) : contacts.end();
    row["Contact"] = match == contacts.end() ? Json() : match->second;
  }
  return {};
}

// Keeps one whole product per classify, the one with the smallest ratioToBaseUnit. The comparison
// is strict, so on a tie the product met first stays: ratios 12, 1 and 1 keep the second product.
// Anything but an object gives an empty object.
Json base_unit_products_by_classify(const Json& products) {
  Json out = Json::object();
  if (!products.is_object()) return out;
  for (const auto& [id, product] : products.items()) {
    // The key is written in the same way as in compute_import_average_costs, so entries of the two
    // results can be matched by key.
    const std::string key = json_text_numbers_exact(field_or_null(product, "classifyId"));
    auto kept = out.find(key);
    if (kept == out.end()) {
      out[key] = product;
    } else if (number_field(product, "ratioToBaseUnit") <
               number_field(*kept, "ratioToBaseUnit")) {
      *kept = product;
    }
  }
  return out;
}

// Fills the general payment draft for an import order. The caller chooses the money type, amount,
// time, pay type, order status and refer name, while moneyFromCustomer, employeeId and storeNulls
// are fixed here. The result of the insert goes back unchanged.
Result<Json> insert_import_order_pay(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                     const Json& type_of_money_id, double amount, std::string_view time,
                                     std::int64_t pay_type, std::int64_t order_status, std::string_view refer_name) {
  return insert_order_pay(conn, OrderPayDraft{.shopId = shop_id,
                                              .orderId = order_id,
                                              .typeOfMoneyId = type_of_money_id,
                                              .amount = amount,
                                              .time = std::string(time),
                                              .payType = pay_type,
                                              .orderStatus = order_status,
                                              .referName = refer_name,
                                              .moneyFromCustomer = std::nullopt,
                                              .employeeId = nullptr,
                                              .storeNulls = false});
}

}  // namespace mirel
