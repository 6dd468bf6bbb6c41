/*
 * Answers the cash-book and stock-movement reports and their charts, each as an object with its
 * rows under "data". A chart request is first read into an AmountChartQuery, whose interval and
 * offset then shape both the SQL buckets and the rewriting of their labels. The stock-movement
 * functions ask for sums read from an index first and run a grouped statement over the table only
 * when none are given.
 */
#include "modules/report/cash_book_report.hpp"

#include <fmt/format.h>
#include <optional>
#include <utility>

#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/stock_movement_sums.hpp"
#include "store/json_rows.hpp"

namespace mirel {

Result<Json> cash_book_report(DbConn& conn, const Session& session, const ReportTimeRange& range) {
  auto rows = aggregate_cash_book(conn, session.shopId, range.start, range.end);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A period without entries gives an empty array under "data", not an error.
  return Json{{"data", Json(std::move(*rows))}};
}

Result<AmountChartQuery> read_amount_chart_query(const QueryParams& params) {
  // The range is read before the offset, so its error is the one reported when both are bad.
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  auto offset = read_client_gmt_offset(params);
  if (!offset) return std::unexpected(std::move(offset.error()));
  const std::string* interval = params.get("interval");
  // A missing interval is passed as nullopt, which keeps it distinct from one given as empty text.
  // The range must still be intact here, so it is moved out only in the return below.
  std::string chosen = choose_chart_interval(range->start, range->end,
                                             interval ? std::optional<std::string_view>(*interval) : std::nullopt);
  return AmountChartQuery{std::move(*range), *offset, std::move(chosen)};
}

Result<Json> report_amount_chart(DbConn& conn, std::string_view shop_id, const AmountChartQuery& query,
                                 std::string_view table, std::string_view sum_column, std::string_view sum_alias) {
  // Table and column names cannot be bound as parameters, so they are pasted into the text, while
  // the shop and times are bound. A bucket gives one row per type found in it: types 1 and 2 on
  // the same day give two rows, and a day without entries gives none.
  const std::string sql = fmt::format(
      R"(SELECT "type" AS "type", {} AS "timeNormal", SUM("{}") AS "{}" FROM "{}")"
      R"( WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "timeNormal", "type" ORDER BY "timeNormal" ASC)",
      bucket_sql_expr(R"("time")", query.interval, query.client_gmt_offset), sum_column, sum_alias, table);
  auto rows = query_json_rows(conn, sql, {SqlValue{std::string(shop_id)}, SqlValue{query.range.start},
                                            SqlValue{query.range.end}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Must get the same interval and offset as the bucket expression above, since it rewrites the
  // labels that expression produced.
  normalize_time_buckets(*rows, query.interval, query.client_gmt_offset);
  return Json{{"data", Json(std::move(*rows))}};
}

Result<Json> cash_book_chart(DbConn& conn, const Session& session, const AmountChartQuery& query) {
  return report_amount_chart(conn, session.shopId, query, "CashBooks", "amount", "amount");
}

Result<Json> stock_movement_chart(DbConn& conn, const Session& session, const AmountChartQuery& query) {
  // There are three outcomes: an error, which ends the call without trying the table; an empty
  // optional, which leads to the statement; and rows, which are the answer even if there are none
  // of them.
  auto from_index = stock_movement_buckets_from_index(conn, session.shopId, query.range.start, query.range.end,
                                                      query.interval, query.client_gmt_offset);
  if (!from_index) return std::unexpected(std::move(from_index.error()));
  if (*from_index) {
    normalize_time_buckets(**from_index, query.interval, query.client_gmt_offset);
    return Json{{"data", Json(std::move(**from_index))}};
  }
  // The alias matters to the client: the sum of netAmount appears in each row as totalNetAmount.
  return report_amount_chart(conn, session.shopId, query, "WareHouses", "netAmount", "totalNetAmount");
}

Result<Json> stock_movement_report(DbConn& conn, const Session& session, const ReportTimeRange& range) {
  auto from_index = stock_movement_groups_from_index(conn, session.shopId, range.start, range.end);
  if (!from_index) return std::unexpected(std::move(from_index.error()));
  if (*from_index) return Json{{"data", Json(std::move(**from_index))}};
  // COUNT(*) counts every voucher of the group, while SUM passes over null amounts, so a group
  // holding only null amounts has a totalTurn but a null total.
  auto rows = query_json_rows(
      conn,
      R"(SELECT "type" AS "type", "action" AS "action", SUM("netAmount") AS "totalNetAmount", COUNT(*) AS "totalTurn")"
      R"( FROM "WareHouses" WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type", "action")",
      {SqlValue{session.shopId}, SqlValue{range.start}, SqlValue{range.end}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"data", Json(std::move(*rows))}};
}

}  // namespace mirel
