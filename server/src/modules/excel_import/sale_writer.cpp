/*
 * Turns one imported order into a recorded past sale, or into a list of problem texts.
 * write_imported_sell_order checks the order's limits and time, finds the customer in the
 * SaleCustomerBook and the products through the SaleProductCache, then hands both to
 * record_past_sale. Book and cache outlive the single order, so a later order reuses what was read
 * before. The book is not changed by the write: the customer's new counters come back in the
 * outcome, for the caller to pass to apply() after the commit.
 */
#include "modules/excel_import/sale_writer.hpp"

#include <algorithm>

#include "http/replies.hpp"
#include "modules/sell_order/past_sale.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxOrderPhones = 5;
constexpr std::size_t kMaxOrderLines = 100;
constexpr std::int64_t kFutureToleranceMillis = 600'000;

// The columns of a contact the book keeps: the lookups, the search text and
// the counters an order reads.
const std::vector<FieldName>& sale_customer_columns() {
  // load() and read_sale_customer select this same list, so apply() replaces the keys that load()
  // filled. contactId must stay in it, because the re-read filters on that value.
  static const std::vector<FieldName> columns{"contactId",  "phone",         "extraPhones",     "fullName",
                                              "contactCode", "textSearch",   "numberOfVisit",   "spendMoney",
                                              "noReceivedOrder", "lastVisited", "lastOrderInfo"};
  return columns;
}

// An empty phone text counts as no phone, while a non-empty extraPhones array counts as one
// whatever its entries hold. find() does not match such a contact by name.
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

std::string validate_problem() {
  Json body = error_body("validate");
  const std::string* ms = text_member_of(body, "ms");
  return ms != nullptr ? *ms : "Dữ liệu không hợp lệ";
}

// The product of a SKU, kept in the cache for the whole import (its rows
// stay where they are): null for a SKU that found none.
Result<const Json*> find_sale_product(DbConn& conn, std::string_view shop_id, const std::string& sku,
                                      SaleProductCache& cache) {
  // An entry holding nullopt is a SKU already looked up without result, so it gives null here
  // without another query.
  if (auto it = cache.find(sku); it != cache.end()) return it->second ? &*it->second : nullptr;
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true),
                                                 StoreFilter::Eq("skuCode", sku)},
                                     .index = {"shopId", "active", "skuCode"}});
  if (!rows) return std::unexpected(rows.error());
  std::optional<Json> found = rows->empty() ? std::nullopt : std::optional(std::move(rows->front()));
  // The returned pointer aims into the map's own element. unordered_map keeps elements in place
  // when it grows, so later inserts are harmless, but erasing an entry while a sale's lines are in
  // use would leave them dangling.
  const std::optional<Json>& kept = cache.emplace(sku, std::move(found)).first->second;
  return kept ? &*kept : nullptr;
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
    // emplace leaves an existing key alone, so the earliest contact keeps a shared number: if
    // contact 0 has it as an extra phone and contact 3 as its main phone, the lookup gives 0.
    if (const std::string* phone = text_member_of(contact, "phone")) book.by_phone_.emplace(*phone, i);
    if (const Json* extra = member_of(contact, "extraPhones"); extra != nullptr && extra->is_array())
      for (const Json& p : *extra)
        if (p.is_string()) book.by_phone_.emplace(p.get<std::string>(), i);
  }
  return book;
}

// The first phone the book knows decides, even if a later one belongs to another contact. Unknown
// phones do not end the search: the name is tried next, so an order with a new number can still
// land on a contact stored without one.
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
    // The stored search text is a first filter; the folded full names must then be equal, so a
    // contact whose text merely contains the name is passed over.
    if (text == nullptr || !contains_ascii_insensitive(*text, search)) continue;
    if (full_name != nullptr && fold_name_key(*full_name) == name_key && !sale_contact_has_phone(contact)) return i;
  }
  return std::nullopt;
}

// The index must come from find() on this same book, as it is not range-checked. Keys absent from
// changes keep their values, and by_phone_ stays as load() built it.
void SaleCustomerBook::apply(std::size_t index, const Json& changes) {
  for (const auto& [key, value] : changes.items()) contacts_[index][key] = value;
}

namespace {

// The order's time in milliseconds when the order is valid: at most 5
// phones, none empty, at most 100 lines, a readable time before now plus
// ten minutes.
std::optional<std::int64_t> valid_order_millis(const ImportedSellOrder& order) {
  std::optional<std::int64_t> millis = order.time ? parse_rfc3339_exact_millis(*order.time) : std::nullopt;
  // The count limits are inclusive: 5 phones and 100 lines pass, 6 or 101 do not. An order without
  // phones passes and is left to the name lookup. The time bound is strict: with now at 1,000,000
  // ms, 1,599,999 passes and 1,600,000 is refused.
  if (order.phones.size() > kMaxOrderPhones || order.lines.size() > kMaxOrderLines ||
      std::ranges::any_of(order.phones, [](const std::string& p) { return p.empty(); }) || !millis ||
      *millis >= get_now_millis() + kFutureToleranceMillis)
    return std::nullopt;
  return millis;
}

// The lines of an order whose products were found, and the SKU codes that
// found none (each once, as first met).
struct SaleLines {
  std::vector<PastSaleLine> lines;
  std::vector<std::string> missing;
};

Result<SaleLines> gather_sale_lines(DbConn& conn, std::string_view shop_id, const ImportedSellOrder& order,
                                    SaleProductCache& products) {
  SaleLines out;
  for (const ImportedSellLine& line : order.lines) {
    auto product = find_sale_product(conn, shop_id, line.sku, products);
    if (!product) return std::unexpected(product.error());
    // An unknown SKU does not stop the loop, so one pass collects them all for a single message; a
    // store error ends it at once.
    if (!*product) {
      if (std::ranges::find(out.missing, line.sku) == out.missing.end()) out.missing.push_back(line.sku);
      continue;
    }
    out.lines.push_back({*product, line.price, line.quantity, line.note});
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

// The customer's counters as the written sale left them, for the book.
Result<Json> read_sale_customer(DbConn& conn, const Json& customer) {
  auto rows = select_rows(conn, "Contacts",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("contactId", read_string_field(customer, "contactId"))},
                                     .columns = sale_customer_columns()});
  if (!rows) return std::unexpected(rows.error());
  // No row gives an empty object, which apply() takes as no change.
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
  const std::optional<std::size_t> customer_index = customers.find(order);
  // Products are looked up even when no customer was found, so that both kinds of problem are
  // reported together.
  auto sale_lines = gather_sale_lines(conn, session.shopId, order, products);
  if (!sale_lines) return std::unexpected(sale_lines.error());
  outcome.problems = sale_problems(customer_index.has_value(), sale_lines->missing);
  // Past this point the customer was found and every line has its product, since a miss of either
  // would have put a text in problems. That is why customer_index is dereferenced below without a
  // test, and why nothing has been recorded when problems come back.
  if (!outcome.problems.empty()) return outcome;

  const Json& customer = customers.contact(*customer_index);
  const std::string order_time = millis_to_iso_text(*order_millis);
  const PastSale sale{.orderId = order_id,
                      .customer = &customer,
                      .time = order_time,
                      .writtenTime = *order.time,
                      .timeMillis = *order_millis,
                      .lines = std::move(sale_lines->lines)};
  if (auto recorded = record_past_sale(conn, session, sale); !recorded) return std::unexpected(recorded.error());
  // This must follow record_past_sale, or the outcome would carry the counters from before this
  // sale.
  auto counters = read_sale_customer(conn, customer);
  if (!counters) return std::unexpected(counters.error());
  outcome.customer = SaleCustomerChange{*customer_index, std::move(*counters)};
  return outcome;
}

}  // namespace mirel
