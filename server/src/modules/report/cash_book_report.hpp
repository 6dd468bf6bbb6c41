#pragma once
// GET /notify/report/cashbook: the shop's cash book of a range summed per
// entry type and category (aggregate_cash_book); the amount chart shared by
// the cash-book and stock-movement charts: one table's sum per chart bucket
// and entry type. Both run under the caller's database lock, without a
// transaction, and write nothing.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

// {"data": aggregate_cash_book rows {type, classifyId, totalAmount}}.
Result<Json> cash_book_report(DbConn& conn, const Session& session, const ReportTimeRange& range);

// The range, the client offset and the bucket word of a chart.
struct AmountChartQuery {
  ReportTimeRange range;
  double client_gmt_offset = -7;
  std::string interval;
};
// startTime/endTime, clientGMTOffset (default -7), then "interval" kept when
// the span allows it (choose_chart_interval); "validate" for a bad one.
Result<AmountChartQuery> read_amount_chart_query(const QueryParams& query);

// {"data": [{type, timeNormal, <sum_alias>}]}: SUM(`sum_column`) of the
// shop's `table` rows in the range per bucket of "time" and "type", in
// ascending buckets, timeNormal rewritten by normalize_time_buckets. `table`,
// `sum_column` and `sum_alias` are fixed names of the caller.
Result<Json> report_amount_chart(DbConn& conn, std::string_view shop_id, const AmountChartQuery& query,
                                 std::string_view table, std::string_view sum_column, std::string_view sum_alias);

// The two charts over their tables.
Result<Json> cash_book_chart(DbConn& conn, const Session& session, const AmountChartQuery& query);
Result<Json> stock_movement_chart(DbConn& conn, const Session& session, const AmountChartQuery& query);

// GET /notify/report/warehouse/importExport: {"data": [{type, action,
// totalNetAmount, totalTurn}]}, the shop's stock movements of the range per
// direction and kind, in the database's group order. It and the stock
// movement chart read the vouchers' covering index and add exactly
// (stock_movement_sums.hpp), else run their statements over the rows.
Result<Json> stock_movement_report(DbConn& conn, const Session& session, const ReportTimeRange& range);

}  // namespace mirel
