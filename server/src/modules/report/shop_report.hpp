#pragma once
// GET /notify/report/shop: the shop's orders of a range summed per status
// and visit kind (first visit or repeat); GET /notify/report/shopDataChartV39:
// one measure (income, orders, customers, new customers, cancelled orders)
// per chart bucket. One statement each, under the caller's database lock,
// without a transaction; nothing is written.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

// "timeType": "time" or "changeStatusTime" (missing or empty); anything else
// fails with "validate".
Result<std::string> read_time_type_param(const QueryParams& query);
// The statuses of a filter's non-empty "arrayStatus" (read_status_list), else
// the default list.
std::vector<std::int64_t> read_array_status(const Json& filter, const std::vector<std::int64_t>& fallback);
// Those of read_array_status that are allowed, in order; none left gives
// [-999], which no order has.
std::vector<std::int64_t> restrict_status_list(const Json& filter, const std::vector<std::int64_t>& fallback,
                                               const std::vector<std::int64_t>& allowed);

struct ShopReportQuery {
  std::string time_column;
  ReportTimeRange range;
  std::vector<std::int64_t> statuses;
};
Result<ShopReportQuery> read_shop_report_query(const QueryParams& query);
// {"data": [{statusOfOrder, totalNetAmount, totalMoneyPay, totalOrder,
// totalCustomer, normalizeTurnVisit}]}, one per status and visit kind.
Result<Json> shop_report(DbConn& conn, const Session& session, const ShopReportQuery& query);

struct ShopChartQuery {
  std::string measure;  // empty: an empty chart
  std::string time_column;
  ReportTimeRange range;
  double client_gmt_offset = -7;
  std::string interval;
  std::vector<std::int64_t> statuses;
};
// timeType, startTime/endTime, filter, clientGMTOffset, interval (by the
// span), then actor: "income", "numberOfOrder", "totalCustomer",
// "totalNewCustomer" or "numberOfCancelOrder"; missing or empty an empty
// chart; any other word "validate".
Result<ShopChartQuery> read_shop_chart_query(const QueryParams& query);
// {"data": [{timeNormal, <measure>}]} in ascending buckets of the order time.
Result<Json> shop_chart(DbConn& conn, const Session& session, const ShopChartQuery& query);

}  // namespace mirel
