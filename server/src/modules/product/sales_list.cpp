#include "modules/product/sales_list.hpp"

#include <algorithm>
#include <vector>

#include "base/json_text.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_row_text.hpp"
#include "modules/product/sales_product_fields.hpp"
#include "platform/large_pages.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The products that can be sold: toppings always; others when stock kept
// exceeds what is held back, or, without stock keeping, when not marked out
// of stock.
constexpr std::string_view kSellableProductSql =
    "\"isTopping\" = 1 OR (\"enableInventory\" = 0 AND \"outOfStock\" = 0 AND \"isTopping\" = 0) OR "
    "(\"enableInventory\" = 1 AND \"noInventory\" > \"noStoreNotSale\" AND \"isTopping\" = 0)";

// One order of the sales list: its column, whether it follows `sortType`
// (else newest first), whether ties go newest created first, and whether the
// available products are moved in front.
struct SalesListOrder {
  std::string_view sort_by;
  std::string_view column;
  bool follows_sort_type;
  bool then_newest_created;
  bool available_first;
};

constexpr SalesListOrder kSalesListOrders[] = {
    {"price", "\"price\"", true, false, false},
    {"bestSell", "\"noSold\"", true, false, false},
    {"bestSellAvailable", "\"noSold\"", true, false, true},
    {"textSearch", "\"textSearch\"", true, true, false},
    {"lastUpdatedAt", "\"lastUpdatedAt\"", false, false, false},
    {"lastUpdatedAtAvailable", "\"lastUpdatedAt\"", false, false, true},
};
// The order of a missing `sortBy`, and of a value that is none of the above.
constexpr const SalesListOrder& kDefaultSalesListOrder = kSalesListOrders[5];
constexpr SalesListOrder kUnknownSalesListOrder = {"", "\"noSold\"", false, false, true};

const SalesListOrder& sales_list_order_of(const std::string* sort_by) {
  if (!sort_by) return kDefaultSalesListOrder;
  for (const SalesListOrder& order : kSalesListOrders)
    if (order.sort_by == *sort_by) return order;
  return kUnknownSalesListOrder;
}

// The sales-screen columns: the product-list columns less those the screen
// does without and less isForRent, priceRent and noSold, then expiryDate.
std::vector<FieldName> build_sales_list_columns() {
  std::vector<std::string_view> left_out(kSalesLeftOutColumns.begin(), kSalesLeftOutColumns.end());
  left_out.insert(left_out.end(), {"isForRent", "priceRent", "noSold"});
  std::vector<FieldName> columns = product_list_columns_except(left_out);
  columns.push_back("expiryDate");
  return columns;
}

// The columns the list's order needs of each row, kept beside its text.
constexpr FieldName kAvailabilityColumns[] = {"enableInventory", "noInventory", "outOfStock"};

// In stock for the "...Available" orders: stock kept and above 0, or no stock
// kept and not marked out of stock (toppings and stock held back aside).
bool is_available_in_list(const ProductTextRows& rows, std::size_t i) {
  if (is_value_truthy(rows.kept(i, 0))) return read_json_f64(rows.kept(i, 1)) > 0;
  return !is_value_truthy(rows.kept(i, 2));
}

}  // namespace

namespace {

// The list's text after `head` and before `tail`, written straight into one
// string, the route's body: each row's text goes from the reader's batch
// into its place once (a copy of several megabytes into fresh pages, and
// the rows' texts gathered first in buffers as large, were a tenth of the
// route's time; the body's room is asked in large pages, a fault per 2 MiB
// instead of per 4 KiB). For the "...Available" orders the rows not in stock wait
// in a second string and follow the others.
Result<std::string> write_sales_product_list(DbConn& conn, const Session& session, const QueryParams& query,
                                             std::string_view head, std::string_view tail) {
  const SalesListOrder& order = sales_list_order_of(query.get("sortBy"));
  const std::string* sort_type = query.get("sortType");
  const std::string_view direction = sort_type ? sort_direction_of(*sort_type) : "DESC";

  SqlConditionList conditions = product_base_conditions(session.shopId);
  if (read_text_param(query, "hideOutOfStockProduct")) append_condition(conditions, std::string(kSellableProductSql));

  std::vector<SortTerm> terms{sort_term_with_nulls(order.column, order.follows_sort_type ? direction : "DESC")};
  if (order.then_newest_created) terms.push_back(sort_term_with_nulls("\"createdAt\"", "DESC"));

  static const std::vector<FieldName> columns = build_sales_list_columns();
  auto ids = query_product_ids(conn, conditions, terms, kSalesListLimit, std::nullopt);
  if (!ids) return fail(ids.error());
  std::string text, later;
  text += head;
  text += '[';
  const std::size_t list_start = text.size();
  std::size_t rows_taken = 0;
  auto read = product_rows_text(
      conn, *ids, columns,
      ProductTextOptions{.kept = {std::begin(kAvailabilityColumns), std::end(kAvailabilityColumns)},
                         .first_element_only = {"images", "variantImages"}},
      [&](const ProductTextRows& rows, std::size_t i) {
        if (rows_taken++ == 0) {
          const std::size_t room = list_room(ids->size(), rows.text_bytes(), rows.size());
          platform::reserve_in_large_pages(text, list_start + room + 1 + tail.size());
          if (order.available_first) platform::reserve_in_large_pages(later, room);
        }
        std::string& out = !order.available_first || is_available_in_list(rows, i) ? text : later;
        if (out.size() > (&out == &text ? list_start : 0)) out += ',';
        rows.append_row(out, i);
      });
  if (!read) return fail(read.error());
  if (!later.empty()) {
    if (text.size() > list_start) text += ',';
    text += later;
  }
  text += ']';
  text += tail;
  return text;
}

}  // namespace

std::size_t list_room(std::size_t rows, std::size_t written_bytes, std::size_t written_rows) {
  const std::size_t per_row = written_bytes / std::max<std::size_t>(written_rows, 1) + 1;
  return rows * (per_row + per_row / 10) + 4096;
}

Result<std::string> sales_product_list_text(DbConn& conn, const Session& session, const QueryParams& query) {
  return write_sales_product_list(conn, session, query, {}, {});
}

Result<std::string> sales_product_list_body(DbConn& conn, const Session& session, const QueryParams& query) {
  return write_sales_product_list(conn, session, query, "{\"error\":null,\"products\":", "}");
}

Result<Json> serve_sales_product_list(DbConn& conn, const Session& session, const QueryParams& query) {
  auto text = sales_product_list_text(conn, session, query);
  if (!text) return fail(text.error());
  auto products = parse_json_text(*text);
  if (!products) fatal("the sales list wrote no JSON: " + products.error());
  Json answer = Json::object();
  answer["products"] = std::move(*products);
  return answer;
}

Response sales_product_list_answer(std::string&& body) {
  Response r;
  r.content_type = "application/json";
  r.body = std::move(body);
  return r;
}

}  // namespace mirel
