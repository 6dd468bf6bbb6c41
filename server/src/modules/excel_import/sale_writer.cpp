#include "modules/excel_import/sale_writer.hpp"

#include <cmath>

#include "http/replies.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/contact/sale_counters.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/product/order_line_counters.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "text/number_text.hpp"

namespace mirel {

namespace {

// The built-in cash money type of every shop.
constexpr std::string_view kCashMoneyTypeId = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
constexpr std::size_t kMaxOrderPhones = 5;
constexpr std::size_t kMaxOrderLines = 100;
constexpr std::int64_t kFutureToleranceMillis = 600'000;

// The columns of a contact the book keeps: the lookups, the search text and
// the counters an order reads.
const std::vector<FieldName>& sale_customer_columns() {
  static const std::vector<FieldName> columns{"contactId",  "phone",         "extraPhones",     "fullName",
                                              "contactCode", "textSearch",   "numberOfVisit",   "spendMoney",
                                              "noReceivedOrder", "lastVisited", "lastOrderInfo"};
  return columns;
}

bool sale_contact_has_phone(const Json& contact) {
  const std::string* phone = text_member_of(contact, "phone");
  const Json* extra = member_of(contact, "extraPhones");
  return (phone != nullptr && !phone->empty()) || (extra != nullptr && extra->is_array() && !extra->empty());
}

// LIKE '%needle%' of SQLite: ASCII letters in either case.
bool contains_ascii_insensitive(std::string_view hay, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::search(hay, needle, [&](char a, char b) { return lower(a) == lower(b); }).begin() != hay.end() ||
         needle.empty();
}

// A stored time (any store form) in milliseconds; 0 when missing or unreadable.
std::int64_t stored_time_millis(const Json* value) {
  if (value == nullptr) return 0;
  auto text = normalize_time_value(*value);
  if (!text) return 0;
  return parse_rfc3339_exact_millis(*text).value_or(0);
}

std::string validate_problem() {
  Json body = error_body("validate");
  const std::string* ms = text_member_of(body, "ms");
  return ms != nullptr ? *ms : "Dữ liệu không hợp lệ";
}

Result<std::optional<Json>> find_sale_product(DbConn& conn, std::string_view shop_id, const std::string& sku,
                                         SaleProductCache& cache) {
  if (auto it = cache.find(sku); it != cache.end()) return it->second;
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true),
                                                 StoreFilter::Eq("skuCode", sku)},
                                     .index = {"shopId", "active", "skuCode"}});
  if (!rows) return std::unexpected(rows.error());
  std::optional<Json> found = rows->empty() ? std::nullopt : std::optional(std::move(rows->front()));
  return cache.emplace(sku, std::move(found)).first->second;
}

}  // namespace

Result<SaleCustomerBook> SaleCustomerBook::load(DbConn& conn, std::string_view shop_id) {
  auto rows = select_rows(
      conn, "Contacts",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true)},
                 .columns = sale_customer_columns(),
                 .index = {"shopId", "active"}});
  if (!rows) return std::unexpected(rows.error());
  SaleCustomerBook book;
  book.contacts_ = std::move(*rows);
  for (std::size_t i = 0; i < book.contacts_.size(); ++i) {
    const Json& contact = book.contacts_[i];
    if (const std::string* phone = text_member_of(contact, "phone")) book.by_phone_.emplace(*phone, i);
    if (const Json* extra = member_of(contact, "extraPhones"); extra != nullptr && extra->is_array())
      for (const Json& p : *extra)
        if (p.is_string()) book.by_phone_.emplace(p.get<std::string>(), i);
  }
  return book;
}

std::optional<std::size_t> SaleCustomerBook::find(const ImportedSellOrder& order) const {
  for (const std::string& phone : order.phones)
    if (auto it = by_phone_.find(phone); it != by_phone_.end()) return it->second;
  if (!order.customerName || order.customerName->empty()) return std::nullopt;
  const std::string search = normalize_search_text({std::optional<std::string_view>(*order.customerName)});
  const std::string name_key = fold_name_key(*order.customerName);
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    const Json& contact = contacts_[i];
    const std::string* text = text_member_of(contact, "textSearch");
    const std::string* full_name = text_member_of(contact, "fullName");
    if (text == nullptr || !contains_ascii_insensitive(*text, search)) continue;
    if (full_name != nullptr && fold_name_key(*full_name) == name_key && !sale_contact_has_phone(contact)) return i;
  }
  return std::nullopt;
}

void SaleCustomerBook::apply(std::size_t index, const Json& changes) {
  for (const auto& [key, value] : changes.items()) contacts_[index][key] = value;
}

namespace {

// The order's time in milliseconds when the order is valid: at most 5
// phones, none empty, at most 100 lines, a readable time before now plus
// ten minutes.
std::optional<std::int64_t> valid_order_millis(const ImportedSellOrder& order) {
  std::optional<std::int64_t> millis = order.time ? parse_rfc3339_exact_millis(*order.time) : std::nullopt;
  if (order.phones.size() > kMaxOrderPhones || order.lines.size() > kMaxOrderLines ||
      std::ranges::any_of(order.phones, [](const std::string& p) { return p.empty(); }) || !millis ||
      *millis >= get_now_millis() + kFutureToleranceMillis)
    return std::nullopt;
  return millis;
}

// The lines of an order whose products were found, with their totals, and
// the SKU codes that found none (each once, as first met).
struct SaleLines {
  std::vector<Json> lines;
  Json products = Json::object();  // productId text -> Products row
  std::vector<std::string> missing;
  double amount = 0, cost = 0, quantity = 0;
};

Json make_sale_line(const ImportedSellLine& line, const Json& product) {
  const double line_amount = line.price * line.quantity;
  const double line_cost = number_field(product, "priceCost") * line.quantity;
  Json fields{{"productId", field_or_null(product, "productId")},
              {"price", field_or_null(product, "price")},
              {"priceCost", field_or_null(product, "priceCost")},
              {"priceReal", json_number_integers_below_2_53(line.price)},
              {"quantity", json_number_integers_below_2_53(line.quantity)},
              {"productAmount", json_number_integers_below_2_53(line_amount)},
              {"netAmount", json_number_integers_below_2_53(line_amount)},
              {"moneyCost", json_number_integers_below_2_53(line_cost)},
              {"moneyProfit", json_number_integers_below_2_53(line_amount - line_cost)},
              {"classifyId", field_or_null(product, "classifyId")},
              {"ratioToBaseUnit", field_or_null(product, "ratioToBaseUnit")}};
  if (line.note) fields["note"] = *line.note;
  return fields;
}

Result<SaleLines> gather_sale_lines(DbConn& conn, std::string_view shop_id, const ImportedSellOrder& order,
                                    SaleProductCache& products) {
  SaleLines out;
  for (const ImportedSellLine& line : order.lines) {
    auto product = find_sale_product(conn, shop_id, line.sku, products);
    if (!product) return std::unexpected(product.error());
    if (!*product) {
      if (std::ranges::find(out.missing, line.sku) == out.missing.end()) out.missing.push_back(line.sku);
      continue;
    }
    const Json& row = **product;
    out.products[read_string_field(row, "productId")] = row;
    out.lines.push_back(make_sale_line(line, row));
    out.amount += line.price * line.quantity;
    out.cost += number_field(row, "priceCost") * line.quantity;
    out.quantity += line.quantity;
  }
  return out;
}

// "Không tồn tại khách hàng" without a customer, then the missing SKU codes.
std::vector<std::string> sale_problems(bool has_customer, const std::vector<std::string>& missing) {
  std::vector<std::string> problems;
  if (!has_customer) problems.push_back("Không tồn tại khách hàng");
  if (!missing.empty()) {
    std::string text = "Không tồn tại sản phẩm SKU: ";
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
    problems.push_back(std::move(text));
  }
  return problems;
}

// The order's search text: its code, the customer's phone, code, extra
// phones and name, and the lines' notes joined by spaces.
std::string sale_search_text(const std::string& order_code, const Json& customer, const ImportedSellOrder& order) {
  std::string notes;
  for (std::size_t i = 0; i < order.lines.size(); ++i) notes += (i ? " " : "") + order.lines[i].note.value_or("");
  std::vector<std::optional<std::string_view>> parts{order_code};
  const std::string* phone = text_member_of(customer, "phone");
  parts.push_back(phone != nullptr ? std::optional<std::string_view>(*phone) : std::nullopt);
  if (const std::string* code = text_member_of(customer, "contactCode")) parts.emplace_back(*code);
  if (const Json* extra = member_of(customer, "extraPhones"); extra != nullptr && extra->is_array())
    for (const Json& p : *extra)
      if (p.is_string()) parts.emplace_back(p.get_ref<const std::string&>());
  if (const std::string* name = text_member_of(customer, "fullName")) parts.emplace_back(*name);
  parts.emplace_back(notes);
  return normalize_search_text(parts);
}

// The SellOrders row of a completed, paid-on-paper sale at the order time.
Json make_sale_order_row(const Session& session, const std::string& order_id, const Json& customer,
                         const ImportedSellOrder& order, const std::string& order_time, SaleLines& sale) {
  Json summary{{"metaInfo", Json{{"metaProducts", Json::array()}, {"importedFromExcel", true}}}};
  build_meta_products(summary, sale.lines, sale.products);
  const std::string order_code = random_order_letters();
  const double visits = std::trunc(number_field(customer, "numberOfVisit"));
  return Json{{"shopId", session.shopId},
              {"orderId", order_id},
              {"employeeId", session.ownerId},
              {"createdById", session.ownerId},
              {"contactId", field_or_null(customer, "contactId")},
              {"typeOfMoneyId", kCashMoneyTypeId},
              {"noProduct", sale.lines.size()},
              {"noQuantity", json_number_integers_below_2_53(sale.quantity)},
              {"statusOfOrder", kOrderCompleted},
              {"productAmount", json_number_integers_below_2_53(sale.amount)},
              {"netAmount", json_number_integers_below_2_53(sale.amount)},
              {"moneyPay", json_number_integers_below_2_53(sale.amount)},
              {"moneyFromCustomer", json_number_integers_below_2_53(sale.amount)},
              {"moneyProfit", json_number_integers_below_2_53(sale.amount - sale.cost)},
              {"moneyCost", json_number_integers_below_2_53(sale.cost)},
              {"orderCode", order_code},
              {"time", order_time},
              {"receivedTime", order_time},
              {"changeStatusTime", order_time},
              {"turnVisit", json_number_integers_below_2_53(visits + 1)},
              {"textSearch", sale_search_text(order_code, customer, order)},
              {"trackingTime", Json{{std::to_string(kOrderCompleted), *order.time}}},
              {"productIds", summary["productIds"]},
              {"metaInfo", summary["metaInfo"]},
              {"typeOfMoneyIds", Json::array({kCashMoneyTypeId})},
              {"kindOfOrder", kOrderKindSale}};
}

// The customer's last-order record of the sale.
Json make_last_order_info(const std::string& order_id, const ImportedSellOrder& order, const SaleLines& sale) {
  Json products = Json::array();
  for (const Json& line : sale.lines) {
    const Json& product = sale.products[read_string_field(line, "productId")];
    products.push_back({{"productId", line["productId"]},
                        {"priceReal", line["priceReal"]},
                        {"productName", field_or_null(product, "productName")},
                        {"properties", field_or_null(product, "properties")}});
  }
  return Json{{"orderId", order_id}, {"time", *order.time}, {"products", std::move(products)}};
}

// The sale counted for its customer and products through the contact's and
// the products' own steps, and the customer's last order when this one is
// later; gives the customer's counters as they now stand.
Result<Json> count_imported_sale(DbConn& conn, const Json& customer, const Json& order_row,
                                 const ImportedSellOrder& order, std::int64_t order_millis, const SaleLines& sale) {
  const std::string contact_id = read_string_field(customer, "contactId");
  const Json order_time = order_row["time"];
  if (auto counted = count_completed_sale(conn, contact_id, order_row, &customer, &order_time); !counted)
    return std::unexpected(counted.error());
  const Json* last_order = member_of(customer, "lastOrderInfo");
  if (stored_time_millis(last_order != nullptr && last_order->is_object() ? member_of(*last_order, "time") : nullptr) <
      order_millis) {
    Json info = make_last_order_info(read_string_field(order_row, "orderId"), order, sale);
    if (auto written = write_last_order_info(conn, contact_id, std::move(info)); !written)
      return std::unexpected(written.error());
  }
  if (auto counted = count_new_order_lines(conn, kOrderCompleted, Json(sale.lines)); !counted)
    return std::unexpected(counted.error());
  auto rows = select_rows(conn, "Contacts",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("contactId", contact_id)},
                                     .columns = sale_customer_columns()});
  if (!rows) return std::unexpected(rows.error());
  return rows->empty() ? Json::object() : std::move(rows->front());
}

}  // namespace

Result<SaleWriteOutcome> write_imported_sell_order(DbConn& conn, const Session& session, const ImportedSellOrder& order,
                                                   const std::string& order_id, const SaleCustomerBook& customers,
                                                   SaleProductCache& products) {
  SaleWriteOutcome outcome;
  const std::optional<std::int64_t> order_millis = valid_order_millis(order);
  if (!order_millis) {
    outcome.problems.push_back(validate_problem());
    return outcome;
  }
  const std::string order_time = millis_to_iso_text(*order_millis);
  const std::optional<std::size_t> customer_index = customers.find(order);
  auto sale = gather_sale_lines(conn, session.shopId, order, products);
  if (!sale) return std::unexpected(sale.error());
  outcome.problems = sale_problems(customer_index.has_value(), sale->missing);
  if (!outcome.problems.empty()) return outcome;

  const Json& customer = customers.contact(*customer_index);
  Json row = make_sale_order_row(session, order_id, customer, order, order_time, *sale);
  const Json line_time = order_time;
  const LineOwner owner{session.shopId, order_id,  session.ownerId, read_string_field(customer, "contactId"),
                        line_time,      line_time, kOrderCompleted, kOrderKindSale};
  if (auto written = insert_order_lines(conn, owner, sale->lines); !written) return std::unexpected(written.error());
  if (auto written = insert_row_only(conn, "SellOrders", row); !written) return std::unexpected(written.error());
  auto counters = count_imported_sale(conn, customer, row, order, *order_millis, *sale);
  if (!counters) return std::unexpected(counters.error());
  outcome.customer = SaleCustomerChange{*customer_index, std::move(*counters)};
  return outcome;
}

}  // namespace mirel
