#include "modules/report/shop_report.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

#include "http/query_readers.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kNoStatus = -999;

// A chart measure: its value over t, its default and allowed statuses.
struct ShopMeasure {
  std::string_view word;
  std::string value_sql;
  std::vector<std::int64_t> defaults;
  std::vector<std::int64_t> allowed;
};

const std::vector<ShopMeasure>& shop_measures() {
  static const std::vector<ShopMeasure> measures = {
      {"income", fmt::format(R"(SUM(t."netAmount" * {}))", kOrderSignSql), {5, 7}, {5, 4, 2, 1, 7}},
      {"numberOfOrder", R"(COUNT(t."orderId"))", {5}, {5, 4, 2, 1}},
      {"totalCustomer", R"(COUNT(DISTINCT t."contactId"))", {5}, {5, 4, 2, 1}},
      {"totalNewCustomer", R"(COUNT(DISTINCT t."contactId"))", {5}, {5, 4, 2, 1}},
      {"numberOfCancelOrder", R"(COUNT(t."orderId"))", {6}, {6}},
  };
  return measures;
}

std::string ranged_column(const std::string& column) { return fmt::format(R"(t."{}")", column); }

}  // namespace

Result<std::string> read_time_type_param(const QueryParams& query) {
  const std::string* text = query.get("timeType");
  if (!text || text->empty()) return std::string("changeStatusTime");
  if (*text == "time" || *text == "changeStatusTime") return *text;
  return fail_validate();
}

std::vector<std::int64_t> read_array_status(const Json& filter, const std::vector<std::int64_t>& fallback) {
  if (!filter.is_object()) return fallback;
  auto it = filter.find("arrayStatus");
  if (it == filter.end() || !it->is_array() || it->empty()) return fallback;
  return read_status_list(*it);
}

std::vector<std::int64_t> restrict_status_list(const Json& filter, const std::vector<std::int64_t>& fallback,
                                               const std::vector<std::int64_t>& allowed) {
  std::vector<std::int64_t> kept;
  for (std::int64_t status : read_array_status(filter, fallback))
    if (std::ranges::find(allowed, status) != allowed.end()) kept.push_back(status);
  if (kept.empty()) kept.push_back(kNoStatus);
  return kept;
}

Result<ShopReportQuery> read_shop_report_query(const QueryParams& params) {
  auto column = read_time_type_param(params);
  if (!column) return std::unexpected(std::move(column.error()));
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  return ShopReportQuery{std::move(*column), std::move(*range),
                         read_array_status(read_filter_param(params, Json()), {5, 4, 6, 7})};
}

Result<Json> shop_report(DbConn& conn, const Session& session, const ShopReportQuery& query) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_between(where, ranged_column(query.time_column), query.range.start, query.range.end);
  where_in_ints(where, R"(t."statusOfOrder")", query.statuses);
  const std::string sql = fmt::format(
      R"(SELECT t."statusOfOrder" AS "statusOfOrder", SUM(t."netAmount") AS "totalNetAmount", )"
      R"(SUM(t."moneyPay") AS "totalMoneyPay", COUNT(t."orderId") AS "totalOrder", )"
      R"(COUNT(DISTINCT t."contactId") AS "totalCustomer", )"
      R"(CASE WHEN t."turnVisit" > 1 THEN 2 ELSE 1 END AS "normalizeTurnVisit")"
      R"( FROM "SellOrders" t{} GROUP BY t."statusOfOrder", "normalizeTurnVisit")",
      render_where(where.clauses));
  auto rows = query_json_rows(conn, sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"data", Json(std::move(*rows))}};
}

Result<ShopChartQuery> read_shop_chart_query(const QueryParams& params) {
  ShopChartQuery query;
  auto column = read_time_type_param(params);
  if (!column) return std::unexpected(std::move(column.error()));
  query.time_column = std::move(*column);
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  const Json filter = read_filter_param(params, Json());
  auto offset = read_client_gmt_offset(params);
  if (!offset) return std::unexpected(std::move(offset.error()));
  query.client_gmt_offset = *offset;
  const std::string* interval = params.get("interval");
  query.interval = choose_chart_interval(query.range.start, query.range.end,
                                         interval ? std::optional<std::string_view>(*interval) : std::nullopt);
  const std::string* actor = params.get("actor");
  if (!actor || actor->empty()) return query;
  auto measure = std::ranges::find(shop_measures(), std::string_view(*actor), &ShopMeasure::word);
  if (measure == shop_measures().end()) return fail_validate();
  query.measure = *actor;
  query.statuses = restrict_status_list(filter, measure->defaults, measure->allowed);
  return query;
}

Result<Json> shop_chart(DbConn& conn, const Session& session, const ShopChartQuery& query) {
  if (query.measure.empty()) return Json{{"data", Json::array()}};
  const ShopMeasure& measure = *std::ranges::find(shop_measures(), std::string_view(query.measure), &ShopMeasure::word);
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_in_ints(where, R"(t."statusOfOrder")", query.statuses);
  where_between(where, ranged_column(query.time_column), query.range.start, query.range.end);
  if (measure.word == "totalNewCustomer") where_eq_int(where, R"(t."turnVisit")", 1);
  const std::string sql = fmt::format(
      R"(SELECT {} AS "timeNormal", {} AS "{}" FROM "SellOrders" t{} GROUP BY "timeNormal" ORDER BY "timeNormal" ASC NULLS LAST)",
      bucket_sql_expr(R"(t."time")", query.interval, query.client_gmt_offset), measure.value_sql, measure.word,
      render_where(where.clauses));
  auto rows = query_json_rows(conn, sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  normalize_time_buckets(*rows, query.interval, query.client_gmt_offset);
  return Json{{"data", Json(std::move(*rows))}};
}

}  // namespace mirel
