#pragma once
// What the sales reports share, within the report module: the readers of the
// time range, status word, sort and client offset; the chart bucket of a
// range and its SQL expression; the signed order sums; the sort and page
// clauses; the per-bucket sales query and the rewrite of its bucket values
// into instants the charts place.
//
// Readers fail with the code "validate" and run before the database lock is
// taken. query_time_bucket_sales runs under the caller's lock, without a
// transaction, and writes nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"
#include "modules/report/query_kit.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kReportPageSize = 20;
// The sign of an order's amounts: +1 for sales, repairs and rentals
// (kindOfOrder 1, 2, 3), -1 for returns (-1). Over the alias t.
inline constexpr std::string_view kOrderSignSql = R"((CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END))";

// The range of a report, both ends canonical UTC time texts.
struct ReportTimeRange {
  std::string start;
  std::string end;
};

// The parameter by normalize_time_text; `fallback` when missing or empty;
// a text that reads as no time fails.
Result<std::string> read_time_param_or_default(const QueryParams& query, const std::string& name,
                                               std::string_view fallback);
// "startTime" (default the epoch), then "endTime" (default now); the first
// bad one fails.
Result<ReportTimeRange> read_time_range(const QueryParams& query);

// "received" [5], "preorder" [2], "processing" [4], "completed" [5, 7]
// (case-sensitive); any other word fails.
Result<std::vector<std::int64_t>> read_status_param(std::string_view word);
// The integers of a filter's "arrayStatus" elements: integers as they are
// (an unsigned one beyond the signed range saturates), floats cut toward zero
// (NaN 0, saturating), texts of an optional sign and digits within range read
// as integers; every other element skipped.
std::vector<std::int64_t> read_status_integers(const Json& elements);
// read_status_integers of a sales report: a list headed by 57 ("completed")
// becomes [5, 7].
std::vector<std::int64_t> read_status_list(const Json& elements);

// "sortType": "ASC" or "DESC" exactly; missing or empty "DESC".
Result<std::string> read_sort_type(const QueryParams& query);
// "sortBy" when it is one of `allowed`; missing or empty gives `fallback`.
Result<std::string> read_sort_by(const QueryParams& query, std::span<const std::string_view> allowed,
                                 std::string_view fallback);
// The head of a report by actor: the path word and the query's filter, page,
// sortType and sortBy.
struct ActorReportHead {
  std::string actor;
  Json filter;
  std::int64_t page = 0;
  std::string sort_type;
  std::string sort_by;
};
// An actor's sort words and its default key.
using ActorSortWords = std::pair<std::vector<std::string_view>, std::string_view>;
// In the order "filter" (default {contactId null, employeeId null, timeType
// "time", arrayStatus [status_head]}; a given object replaces it whole),
// page, sortType, the actor (one of `actors`, exactly), sortBy of
// `sort_words(actor)`; the first bad one fails with "validate".
Result<ActorReportHead> read_actor_report_head(std::string actor, const QueryParams& query, std::int64_t status_head,
                                               std::span<const std::string_view> actors,
                                               ActorSortWords (*sort_words)(std::string_view));
// "clientGMTOffset" (hours, the browser's getTimezoneOffset / 60, so UTC+7 is
// -7) as a decimal number with no white space; missing or empty gives
// `fallback`. A text that is no number fails, and so does a value that is not
// finite or lies beyond a day (|offset| > 24): no calendar holds such a zone.
Result<double> read_client_gmt_offset(const QueryParams& query, double fallback = -7.0);

// -60 x offset rounded half away from zero (saturating, NaN 0): the local
// zone's distance from UTC in minutes.
std::int64_t local_offset_minutes(double client_gmt_offset);

// The chart bucket word of a range: the requested word when the span allows
// it, else the span's default. Spans (end - start, ms; an unreadable time is
// the epoch): below 86,400,000 hour; to 604,799,998 hour/day (day); to
// 2,678,399,999 hour/weekday/day (day); from 2,678,400,000 hour/weekday/
// monthday/month (month).
std::string choose_chart_interval(std::string_view start, std::string_view end,
                                  std::optional<std::string_view> requested);
// The SQL bucket of the time column `column` (fixed text) in the local zone:
// "hour", "weekday" (0 Sunday), "monthday" integers, "month" the month's
// first date, any other word the local date.
std::string bucket_sql_expr(std::string_view column, std::string_view interval, double client_gmt_offset);

// The signed sums of orders over t: totalQuantity, totalNetAmount,
// totalMoneyPay, totalMoneyRemain, totalMoneyProfit.
std::string signed_order_totals();
// SUM(t."column" * S) of a fixed column name.
std::string signed_sum(std::string_view column);
// "alias" ASC NULLS LAST for "ASC", else "alias" DESC NULLS FIRST; `alias`
// comes from a fixed word list.
std::string quoted_order_term(std::string_view alias, std::string_view sort_type);
// " LIMIT 20 OFFSET 20 x page", a negative page as the first.
std::string page_limit_clause(std::int64_t page);

// A page of report rows and, on page 0 only, the report's totals.
struct ReportPage {
  std::vector<Json> rows;
  std::optional<Json> total;
};

// The sales of SellOrders t (the conditions of `where`) per bucket
// `bucket_expr`: rows {timeNormal, totalOrder, the signed sums} sorted by
// `sort_by` (a fixed alias) and paged, timeNormal rewritten by
// normalize_time_buckets; on page 0 the totals {totalProduct, the signed
// sums, totalGroupBy (distinct buckets), totalOrder}. Database errors as
// they come.
Result<ReportPage> query_time_bucket_sales(DbConn& conn, const WhereBuilder& where, std::string_view bucket_expr,
                                           std::string_view sort_by, std::string_view sort_type, std::int64_t page,
                                           std::string_view interval, double client_gmt_offset);

// Rewrites each row's timeNormal (the SQL bucket value) as the canonical
// UTC instant where the chart places it: "hour" today's UTC midnight plus
// (value + offset) hours; "weekday" local midnight of the local week's
// Sunday plus value days; "monthday" local midnight of day `value` of the
// 31-day month holding 1 January of the local year shifted by the offset;
// any other word local midnight of a "YYYY-MM-DD" value, else null. The
// current time is read once per call.
void normalize_time_buckets(std::vector<Json>& rows, std::string_view interval, double client_gmt_offset);

}  // namespace mirel
