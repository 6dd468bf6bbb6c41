#pragma once
// GET /notify/report/profit: the order sums per status and the cash book of
// a range, as the dashboard aggregates them, with the money already paid on
// pre-orders and orders in progress (totalMoneyPrepaid under status "4").
// Runs under the caller's database lock without a transaction; only reads.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

struct ProfitReportQuery {
  std::string time_type;  // "changeStatusTime" (missing or empty) or "time"
  ReportTimeRange range;
};
// timeType (any other text "validate"), then startTime/endTime.
Result<ProfitReportQuery> read_profit_report_query(const QueryParams& query);

// {orderData, cashbookData}. totalMoneyPrepaid is the integer 0 when the
// sums paid on statuses 2 and 4 are both the number 0 (no query), else the
// sum of moneyPay of the shop's orders of status 2 or 4 whose time (always
// the creation time) lies in the range, null when there is none. A shop
// without its Shops row is "not auth".
Result<Json> profit_report(DbConn& conn, const Session& session, const ProfitReportQuery& query);

}  // namespace mirel
