#include "modules/report/purchase_history.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/id_params.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "store/records.hpp"
#include "store/sql_conditions.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The most lines or orders a history reads.
constexpr std::int64_t kHistoryLimit = 500;
constexpr std::int64_t kSaleKind = 1;
constexpr std::int64_t kDelivered = 5;
constexpr std::int64_t kProcessing = 4;
constexpr std::int64_t kRecentDefault = 10;
constexpr std::int64_t kRecentMost = 50;

// The newest of a contact's lines or orders first: time, then createdAt,
// both descending with empty values first.
std::vector<StoreOrder> newest_first() { return {{"time", true}, {"createdAt", true}}; }

std::vector<Json> json_ints(const std::vector<std::int64_t>& values) { return {values.begin(), values.end()}; }

// The key a line counts under: its productId text, "null" when it has none,
// the JSON text of any other value.
std::string product_key_of(const Json& row) {
  auto it = row.find("productId");
  if (it == row.end() || it->is_null()) return "null";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

const ClosestPriceSource kClosestImportPrice{"ImportLines", {1}, "status", {1, 2}, "priceCost"};
const ClosestPriceSource kClosestImportReturnPrice{"ImportLines", {-1, 1}, "status", {7, 1, 2}, "priceCost"};
const ClosestPriceSource kClosestSellReturnPrice{"SellLines", {-1, 1}, "orderStatus", {7, 5}, "priceReal"};
const ClosestPriceSource kClosestSellPrice{"SellLines", {1}, "orderStatus", {5, 4}, "priceReal"};

// ---- closest prices ----

Result<Json> closest_prices(DbConn& conn, const Session& session, const std::optional<std::string>& contact_id,
                            const ClosestPriceSource& source) {
  Json prices = Json::object();
  if (!contact_id || *contact_id == session.shopId) return Json{{"mapClosestPrices", std::move(prices)}};
  auto rows = select_rows(conn, source.table,
                          StoreQuery{.limit = kHistoryLimit,
                                     .filters = {StoreFilter::Eq("contactId", *contact_id),
                                                 StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::In("kindOfOrder", json_ints(source.kinds)),
                                                 StoreFilter::In(source.status_column, json_ints(source.statuses))},
                                     .order = newest_first(),
                                     .columns = std::vector<FieldName>{"productId", source.price_column}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  const std::string price_key(source.price_column.view());
  for (const Json& row : *rows) {
    std::string key = product_key_of(row);
    if (prices.contains(key)) continue;
    auto price = row.find(price_key);
    prices[key] = Json::array({Json{{"quantity", 0}, {"price", price == row.end() ? Json() : *price}}});
  }
  return Json{{"mapClosestPrices", std::move(prices)}};
}

// ---- a supplier's import orders ----

Result<Json> list_import_orders_of_supplier(DbConn& conn, const Session& session, const std::string& contact_id) {
  auto rows = select_rows(conn, "ImportOrders",
                          StoreQuery{.limit = kHistoryLimit,
                                     .filters = {StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::Eq("contactId", contact_id),
                                                 StoreFilter::Eq("kindOfOrder", kSaleKind)},
                                     .order = newest_first()});
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"records", std::move(*rows)}};
}

// ---- previous transaction ----

Result<PreviousTransactionInput> read_previous_transaction_query(const QueryParams& query) {
  auto contact_id = read_uuid_param(query, "contactId");
  if (!contact_id) return std::unexpected(std::move(contact_id.error()));
  auto time = read_time_text_param(query, "time");
  if (!time) return std::unexpected(std::move(time.error()));
  return PreviousTransactionInput{std::move(*contact_id), std::move(*time)};
}

Result<Json> previous_transaction(DbConn& conn, const Session& session, const PreviousTransactionInput& input) {
  auto rows = select_rows(conn, "SellOrders",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::Eq("statusOfOrder", kDelivered),
                                                 StoreFilter::Eq("kindOfOrder", kSaleKind),
                                                 StoreFilter::Eq("contactId", input.contact_id),
                                                 StoreFilter::Lt("time", input.time)},
                                     .order = {{"time", true}},
                                     .columns = std::vector<FieldName>{"time"}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json time = rows->empty() ? Json() : rows->front().value("time", Json());
  return Json{{"previousTime", std::move(time)}};
}

// ---- recently bought products ----

Result<RecentBoughtInput> read_recent_bought_query(const QueryParams& query) {
  auto contact_id = read_uuid_param(query, "contactId");
  if (!contact_id) return std::unexpected(std::move(contact_id.error()));
  RecentBoughtInput input{.contact_id = std::move(*contact_id), .limit = kRecentDefault};
  const std::string* text = query.get("limit");
  if (text == nullptr || text->empty()) return input;
  auto number = parse_decimal_number(trim_unicode_whitespace(*text));
  if (!number || *number != std::floor(*number) || *number < 1 || *number > kRecentMost) return fail_validate();
  input.limit = static_cast<std::int64_t>(*number);
  return input;
}

Result<Json> recent_bought_products(DbConn& conn, const Session& session, const RecentBoughtInput& input) {
  WhereBuilder where;
  where_eq_text(where, "\"shopId\"", session.shopId);
  where_eq_text(where, "\"contactId\"", input.contact_id);
  where_in_ints(where, "\"orderStatus\"", {kDelivered, kProcessing});
  where_eq_int(where, "\"kindOfOrder\"", kSaleKind);
  where_raw(where, "\"productId\" IS NOT NULL", {});
  const std::string sql = "SELECT \"productId\", MAX(\"time\") AS \"lastBuyTime\" FROM \"SellLines\"" +
                          render_where(where.clauses) +
                          " GROUP BY \"productId\" ORDER BY \"lastBuyTime\" DESC NULLS FIRST, \"productId\" ASC LIMIT " +
                          std::to_string(input.limit);
  auto rows = query_json_rows(conn, sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));

  for (Json& row : *rows) {
    WhereBuilder of_product = where;
    where_eq_value(of_product, "\"productId\"", json_to_sql_value(row.value("productId", Json())));
    const std::string last_sql =
        "SELECT \"classifyId\", \"quantity\" AS \"lastQuantity\", \"priceReal\" AS \"lastPriceReal\" FROM \"SellLines\"" +
        render_where(of_product.clauses) + " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC LIMIT 1";
    auto last = query_json_first_row(conn, last_sql, of_product.params);
    if (!last) return std::unexpected(std::move(last.error()));
    for (const char* key : {"classifyId", "lastQuantity", "lastPriceReal"}) row[key] = last->value(key, Json());
  }

  auto products = load_products_by_ids(conn, session.shopId, "productId", collect_field_values(*rows, "productId"),
                                       std::nullopt);
  if (!products) return std::unexpected(std::move(products.error()));
  return Json{{"result", std::move(*rows)}, {"mapProducts", index_rows_by_key(std::move(*products), "productId")}};
}

}  // namespace mirel
