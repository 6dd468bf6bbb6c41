#include "modules/excel_import/sale_writer.hpp"

#include <cmath>

#include "http/replies.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/line_costs.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The built-in cash money type of every shop.
constexpr std::string_view kCashMoneyTypeId = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
constexpr std::size_t kMaxOrderPhones = 5;
constexpr std::size_t kMaxOrderLines = 100;
constexpr std::int64_t kFutureToleranceMillis = 600'000;

const std::string* sale_string_member(const Json& object, std::string_view key) {
  const Json* member = member_of(object, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

bool sale_contact_has_phone(const Json& contact) {
  const std::string* phone = sale_string_member(contact, "phone");
  const Json* extra = member_of(contact, "extraPhones");
  return (phone != nullptr && !phone->empty()) || (extra != nullptr && extra->is_array() && !extra->empty());
}

// LIKE '%needle%' of SQLite: ASCII letters in either case.
bool contains_ascii_insensitive(std::string_view hay, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::search(hay, needle, [&](char a, char b) { return lower(a) == lower(b); }).begin() != hay.end() ||
         needle.empty();
}

// A strict RFC 3339 date-time (T/t or a space, seconds, optional fraction,
// Z/z or +hh:mm) as epoch milliseconds.
std::optional<std::int64_t> read_order_time(std::string_view text) {
  if (text.size() < 20 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) return std::nullopt;
  const char last = text.back();
  const bool zulu = last == 'Z' || last == 'z';
  if (!zulu && (text.size() < 25 || (text[text.size() - 6] != '+' && text[text.size() - 6] != '-') ||
                text[text.size() - 3] != ':'))
    return std::nullopt;
  std::string canonical(text);
  canonical[10] = 'T';
  if (zulu) canonical.back() = 'Z';
  return parse_rfc3339_millis(canonical);
}

// A stored time (any store form) in milliseconds; 0 when missing or unreadable.
std::int64_t stored_time_millis(const Json* value) {
  if (value == nullptr) return 0;
  auto text = normalize_time_value(*value);
  if (!text) return 0;
  return read_order_time(*text).value_or(0);
}

std::string validate_problem() {
  Json body = error_body("validate");
  const std::string* ms = sale_string_member(body, "ms");
  return ms != nullptr ? *ms : "Dữ liệu không hợp lệ";
}

Json sale_member_or_null(const Json& object, std::string_view key) {
  const Json* member = member_of(object, key);
  return member != nullptr ? *member : Json();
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
                 .columns = std::vector<FieldName>{"contactId", "phone", "extraPhones", "fullName", "contactCode",
                                                   "textSearch", "numberOfVisit", "spendMoney", "noReceivedOrder",
                                                   "lastVisited", "lastOrderInfo"},
                 .index = {"shopId", "active"}});
  if (!rows) return std::unexpected(rows.error());
  SaleCustomerBook book;
  book.contacts_ = std::move(*rows);
  for (std::size_t i = 0; i < book.contacts_.size(); ++i) {
    const Json& contact = book.contacts_[i];
    if (const std::string* phone = sale_string_member(contact, "phone")) book.by_phone_.emplace(*phone, i);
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
    const std::string* text = sale_string_member(contact, "textSearch");
    const std::string* full_name = sale_string_member(contact, "fullName");
    if (text == nullptr || !contains_ascii_insensitive(*text, search)) continue;
    if (full_name != nullptr && fold_name_key(*full_name) == name_key && !sale_contact_has_phone(contact)) return i;
  }
  return std::nullopt;
}

void SaleCustomerBook::apply(std::size_t index, const Json& changes) {
  for (const auto& [key, value] : changes.items()) contacts_[index][key] = value;
}

Result<SaleWriteOutcome> write_imported_sell_order(DbConn& conn, const Session& session, const ImportedSellOrder& order,
                                                   const std::string& order_id, const SaleCustomerBook& customers,
                                                   SaleProductCache& products) {
  SaleWriteOutcome outcome;
  std::optional<std::int64_t> order_millis = order.time ? read_order_time(*order.time) : std::nullopt;
  if (order.phones.size() > kMaxOrderPhones || order.lines.size() > kMaxOrderLines ||
      std::ranges::any_of(order.phones, [](const std::string& p) { return p.empty(); }) || !order_millis ||
      *order_millis >= get_now_millis() + kFutureToleranceMillis) {
    outcome.problems.push_back(validate_problem());
    return outcome;
  }
  const std::string order_time = millis_to_iso_text(*order_millis);

  const std::optional<std::size_t> customer_index = customers.find(order);
  std::vector<Json> lines;
  Json product_rows = Json::object();
  std::vector<std::string> missing;
  double amount = 0, cost = 0, quantity = 0;
  for (const ImportedSellLine& line : order.lines) {
    auto product = find_sale_product(conn, session.shopId, line.sku, products);
    if (!product) return std::unexpected(product.error());
    if (!*product) {
      if (std::ranges::find(missing, line.sku) == missing.end()) missing.push_back(line.sku);
      continue;
    }
    const Json& row = **product;
    const double line_amount = line.price * line.quantity;
    const double line_cost = number_field(row, "priceCost") * line.quantity;
    Json fields{{"productId", sale_member_or_null(row, "productId")},
                {"price", sale_member_or_null(row, "price")},
                {"priceCost", sale_member_or_null(row, "priceCost")},
                {"priceReal", make_import_json_number(line.price)},
                {"quantity", make_import_json_number(line.quantity)},
                {"productAmount", make_import_json_number(line_amount)},
                {"netAmount", make_import_json_number(line_amount)},
                {"moneyCost", make_import_json_number(line_cost)},
                {"moneyProfit", make_import_json_number(line_amount - line_cost)},
                {"classifyId", sale_member_or_null(row, "classifyId")},
                {"ratioToBaseUnit", sale_member_or_null(row, "ratioToBaseUnit")}};
    if (line.note) fields["note"] = *line.note;
    product_rows[read_string_field(row, "productId")] = row;
    lines.push_back(std::move(fields));
    amount += line_amount;
    cost += line_cost;
    quantity += line.quantity;
  }
  if (!customer_index) outcome.problems.push_back("Không tồn tại khách hàng");
  if (!missing.empty()) {
    std::string text = "Không tồn tại sản phẩm SKU: ";
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
    outcome.problems.push_back(std::move(text));
  }
  if (!outcome.problems.empty()) return outcome;
  const Json& customer = customers.contact(*customer_index);
  const Json contact_id = sale_member_or_null(customer, "contactId");

  Json sell_order{{"metaInfo", Json{{"metaProducts", Json::array()}, {"importedFromExcel", true}}}};
  build_meta_products(sell_order, lines, product_rows);

  const std::string order_code = random_order_letters();
  std::string notes;
  for (std::size_t i = 0; i < order.lines.size(); ++i)
    notes += (i ? " " : "") + order.lines[i].note.value_or("");
  std::vector<std::optional<std::string_view>> search_parts{order_code, sale_string_member(customer, "phone") != nullptr
                                                                            ? std::optional<std::string_view>(*sale_string_member(customer, "phone"))
                                                                            : std::nullopt};
  if (const std::string* code = sale_string_member(customer, "contactCode")) search_parts.emplace_back(*code);
  const Json extra_phones = sale_member_or_null(customer, "extraPhones");
  if (extra_phones.is_array())
    for (const Json& p : extra_phones)
      if (p.is_string()) search_parts.emplace_back(p.get_ref<const std::string&>());
  if (const std::string* name = sale_string_member(customer, "fullName")) search_parts.emplace_back(*name);
  search_parts.emplace_back(notes);
  const std::string text_search = normalize_search_text(search_parts);

  for (Json& line : lines) {
    line["orderLineId"] = generate_uuid();
    line["shopId"] = session.shopId;
    line["contactId"] = contact_id;
    line["employeeId"] = session.ownerId;
    line["orderId"] = order_id;
    line["time"] = order_time;
    line["changeStatusTime"] = order_time;
    line["orderStatus"] = 5;
    line["kindOfOrder"] = 1;
    if (auto written = insert_row_only(conn, "SellLines", line, InsertOptions{.new_key = true}); !written)
      return std::unexpected(written.error());
  }

  const double visits = std::trunc(number_field(customer, "numberOfVisit"));
  Json row{{"shopId", session.shopId},
           {"orderId", order_id},
           {"employeeId", session.ownerId},
           {"createdById", session.ownerId},
           {"contactId", contact_id},
           {"typeOfMoneyId", kCashMoneyTypeId},
           {"noProduct", lines.size()},
           {"noQuantity", make_import_json_number(quantity)},
           {"statusOfOrder", 5},
           {"productAmount", make_import_json_number(amount)},
           {"netAmount", make_import_json_number(amount)},
           {"moneyPay", make_import_json_number(amount)},
           {"moneyFromCustomer", make_import_json_number(amount)},
           {"moneyProfit", make_import_json_number(amount - cost)},
           {"moneyCost", make_import_json_number(cost)},
           {"orderCode", order_code},
           {"time", order_time},
           {"receivedTime", order_time},
           {"changeStatusTime", order_time},
           {"turnVisit", make_import_json_number(visits + 1)},
           {"textSearch", text_search},
           {"trackingTime", Json{{"5", *order.time}}},
           {"productIds", sell_order["productIds"]},
           {"metaInfo", sell_order["metaInfo"]},
           {"typeOfMoneyIds", Json::array({kCashMoneyTypeId})},
           {"kindOfOrder", 1}};
  if (auto written = insert_row_only(conn, "SellOrders", row); !written) return std::unexpected(written.error());

  Json changes{{"spendMoney", make_import_json_number(number_field(customer, "spendMoney") + amount)},
               {"numberOfVisit", make_import_json_number(visits + 1)},
               {"noReceivedOrder", make_import_json_number(std::trunc(number_field(customer, "noReceivedOrder")) + 1)}};
  if (stored_time_millis(member_of(customer, "lastVisited")) < *order_millis) changes["lastVisited"] = order_time;
  const Json* last_order = member_of(customer, "lastOrderInfo");
  if (stored_time_millis(last_order != nullptr && last_order->is_object() ? member_of(*last_order, "time") : nullptr) <
      *order_millis) {
    Json products_info = Json::array();
    for (const Json& line : lines) {
      const Json& product = product_rows[read_string_field(line, "productId")];
      products_info.push_back({{"productId", line["productId"]},
                               {"priceReal", line["priceReal"]},
                               {"productName", sale_member_or_null(product, "productName")},
                               {"properties", sale_member_or_null(product, "properties")}});
    }
    changes["lastOrderInfo"] = Json{{"orderId", order_id}, {"time", *order.time}, {"products", std::move(products_info)}};
  }
  if (auto updated = update_rows(conn, "Contacts", changes, {StoreFilter::Eq("contactId", contact_id)}); !updated)
    return std::unexpected(updated.error());

  for (const Json& line : lines)
    if (auto counted = increment_columns(conn, "Products", {{"noSold", number_field(line, "quantity")}},
                                         {StoreFilter::Eq("productId", line["productId"])});
        !counted)
      return std::unexpected(counted.error());
  outcome.customer = SaleCustomerChange{*customer_index, std::move(changes)};
  return outcome;
}

}  // namespace mirel
