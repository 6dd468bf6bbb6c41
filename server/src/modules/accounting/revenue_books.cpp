#include "modules/accounting/revenue_books.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "modules/accounting/cost_summary.hpp"
#include "modules/accounting/tax_period.hpp"
#include "store/json_rows.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kBookPageSize = 20;

// The condition every revenue statement shares, on the alias tl; its values
// are make_tax_book_params.
constexpr std::string_view kRevenueLinesFrom =
    R"( FROM "TaxLines" tl WHERE tl."shopId" = ? AND tl."referFromName" IN (?,?,?,?))"
    R"( AND tl."time" >= ? AND tl."time" < ? AND tl."taxMoney" = 1 )";

// A rate as a statement value: NaN binds as null, which equals nothing.
SqlValue rate_value(double rate) { return std::isnan(rate) ? SqlValue{} : SqlValue{rate}; }

// A book total read as a number: a JSON number as it is, anything else 0.
double book_total(const Json& statistic) {
  return number_field_numbers_only(statistic, "totalNetAmount");
}

// The shop's orders of the page's rows, by order id text, each with
// metaInfo replaced by its metaProducts (an empty list when there is none).
Result<std::unordered_map<std::string, Json>> load_book_orders(DbConn& conn, const Session& session,
                                                               const std::vector<Json>& rows) {
  std::unordered_map<std::string, Json> by_id;
  if (rows.empty()) return by_id;
  std::vector<Json> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(field_or_null(row, "orderId"));
  auto orders = select_rows(conn, "SellOrders",
                            StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId),
                                                   StoreFilter::In("orderId", std::move(ids))},
                                       .columns = std::vector<FieldName>{"orderId", "orderCode", "optionOrderCode",
                                                                         "kindOfOrder", "metaInfo"}});
  if (!orders) return std::unexpected(orders.error());
  for (Json& order : *orders) {
    const Json& meta = field_or_null(order, "metaInfo");
    const Json* products = meta.is_object() ? member_of(meta, "metaProducts") : nullptr;
    Json meta_products = products && !products->is_null() ? *products : Json::array();
    order.erase("metaInfo");
    order["metaProducts"] = std::move(meta_products);
    std::string id = read_string_field(order, "orderId");  // before the move: Json's assignment takes its value first
    by_id[std::move(id)] = std::move(order);
  }
  return by_id;
}

// The answer of a book: its orders and its statistic.
Json book_answer(RevenueOrdersPage page) {
  Json orders = Json::array();
  for (Json& row : page.orders) orders.push_back(std::move(row));
  return Json{{"orders", std::move(orders)}, {"statisticInfo", std::move(page.statistic)}};
}

// Appends `key` = rate × the book's total ÷ 100 for each rate, on a first
// page whose total is not negative.
void add_tax_amounts(Json& statistic, std::initializer_list<std::pair<const char*, double>> rates) {
  if (!statistic.is_object()) return;
  const double net = book_total(statistic);
  if (std::isnan(net) || net < 0) return;
  for (const auto& [key, rate] : rates) statistic[key] = make_json_number(rate * net / 100);
}

// The tax table statement's rows with their totals by make_json_number.
Result<std::vector<Json>> tax_table(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params,
                                    std::initializer_list<const char*> totals) {
  auto rows = query_json_rows(conn, sql, params);
  if (!rows) return rows;
  for (Json& row : *rows)
    for (const char* key : totals) row[key] = make_json_number(number_field(row, key));
  return rows;
}

}  // namespace

std::vector<SqlValue> make_tax_book_params(const Session& session, const std::string& start, const std::string& end,
                                           const std::vector<SqlValue>& extra) {
  std::vector<SqlValue> params{session.shopId};
  for (SqlValue& kind : revenue_order_kinds()) params.push_back(std::move(kind));
  params.emplace_back(start);
  params.emplace_back(end);
  params.insert(params.end(), extra.begin(), extra.end());
  return params;
}

double read_rate_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (!text) return std::nan("");
  return parse_decimal_number(trim_unicode_whitespace(*text)).value_or(std::nan(""));
}

Result<RevenueOrdersPage> query_revenue_orders(DbConn& conn, const Session& session, const QueryParams& query,
                                               std::string_view extra_condition,
                                               const std::vector<SqlValue>& extra_params) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  narrow_period_by_time_filter(query, period->start, period->end);
  const std::int64_t page = read_tax_page_index(query);
  const auto params = make_tax_book_params(session, period->start, period->end, extra_params);
  const std::string from = std::string(kRevenueLinesFrom) + std::string(extra_condition);

  RevenueOrdersPage result;
  auto rows = query_json_rows(
      conn,
      R"(SELECT tl."referFromId" AS "orderId", tl."time" AS "time", SUM(tl."netAmount") AS "totalNetAmount")" + from +
          R"( GROUP BY tl."referFromId", tl."time" ORDER BY tl."time" ASC, tl."referFromId" ASC NULLS LAST LIMIT 20 OFFSET )" +
          std::to_string(saturating_page_offset(page, kBookPageSize)),
      params);
  if (!rows) return std::unexpected(rows.error());
  result.orders = std::move(*rows);
  if (page == 0) {
    auto statistic = query_json_first_row(
        conn, R"(SELECT COUNT(DISTINCT tl."referFromId") AS "totalOrder", SUM(tl."netAmount") AS "totalNetAmount")" + from,
        params);
    if (!statistic) return std::unexpected(statistic.error());
    result.statistic = std::move(*statistic);
  }
  auto orders = load_book_orders(conn, session, result.orders);
  if (!orders) return std::unexpected(orders.error());
  for (Json& row : result.orders)
    if (auto it = orders->find(read_string_field(row, "orderId")); it != orders->end()) row["Order"] = it->second;
  return result;
}

Result<std::vector<Json>> query_revenue_groups(DbConn& conn, const Session& session, std::string_view key) {
  auto period = resolve_tax_period(key);
  if (!period) return std::unexpected(period.error());
  return query_json_rows(conn,
                         R"(SELECT tl."vatRate" AS "vatRate", tl."tncnRate" AS "tncnRate",)"
                         R"( COUNT(DISTINCT tl."referFromId") AS "totalOrder", SUM(tl."netAmount") AS "totalNetAmount")" +
                             std::string(kRevenueLinesFrom) +
                             R"(GROUP BY tl."vatRate", tl."tncnRate" ORDER BY tl."vatRate", tl."tncnRate")",
                         make_tax_book_params(session, period->start, period->end));
}

Result<Json> serve_s2b_tax_amount(DbConn& conn, const Session& session, const QueryParams& query) {
  auto groups = query_vat_revenue_groups(conn, session.shopId, read_tax_time_key(query));
  if (!groups) return std::unexpected(groups.error());
  return Json{{"taxAmount", Json(std::move(*groups))}};
}

Result<Json> serve_s2b_book(DbConn& conn, const Session& session, const QueryParams& query) {
  const double vat = read_rate_param(query, "vatRate");
  auto page = query_revenue_orders(conn, session, query, R"(AND tl."vatRate" = ?)", {rate_value(vat)});
  if (!page) return std::unexpected(page.error());
  add_tax_amounts(page->statistic, {{"vatAmount", vat}});
  return book_answer(std::move(*page));
}

Result<Json> serve_s1a_book(DbConn& conn, const Session& session, const QueryParams& query) {
  auto page = query_revenue_orders(conn, session, query, R"(AND tl."vatRate" != -1 AND tl."tncnRate" != -1)", {});
  if (!page) return std::unexpected(page.error());
  return book_answer(std::move(*page));
}

Result<Json> serve_s2a_book(DbConn& conn, const Session& session, const QueryParams& query) {
  const double vat = read_rate_param(query, "vatRate");
  const double tncn = read_rate_param(query, "tncnRate");
  auto page = query_revenue_orders(conn, session, query, R"(AND tl."vatRate" = ? AND tl."tncnRate" = ?)",
                                   {rate_value(vat), rate_value(tncn)});
  if (!page) return std::unexpected(page.error());
  add_tax_amounts(page->statistic, {{"vatAmount", vat}, {"tncnAmount", tncn}});
  return book_answer(std::move(*page));
}

Result<Json> serve_s2a_tax_amount(DbConn& conn, const Session& session, const QueryParams& query) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  auto rows = tax_table(conn,
                        R"(SELECT tl."vatRate" AS "vatRate", tl."tncnRate" AS "tncnRate",)"
                        R"( SUM(tl."netAmount") AS "totalNetAmount", SUM(tl."netAmount" * (tl."vatRate" / 100.0)) AS "totalVAT",)"
                        R"( SUM(tl."netAmount" * (tl."tncnRate" / 100.0)) AS "totalTNCN",)"
                        R"( SUM(tl."netAmount" * ((tl."vatRate" + tl."tncnRate") / 100.0)) AS "totalTax")" +
                            std::string(kRevenueLinesFrom) +
                            R"(AND tl."vatRate" != -1 AND tl."tncnRate" != -1 GROUP BY tl."vatRate", tl."tncnRate")"
                            R"( ORDER BY tl."vatRate", tl."tncnRate")",
                        make_tax_book_params(session, period->start, period->end),
                        {"totalNetAmount", "totalVAT", "totalTNCN", "totalTax"});
  if (!rows) return std::unexpected(rows.error());
  return Json{{"taxAmount", Json(std::move(*rows))}};
}

}  // namespace mirel
