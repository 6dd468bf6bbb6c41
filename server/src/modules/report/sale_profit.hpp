#pragma once
// GET /notify/report/saleProfit/{actor}: the shop's sales and profit per
// time bucket, order, customer, employee, product, line employee, category,
// order kind or customer group; 20 rows a page (every category at once), the
// totals on the first page, and the records the rows name. Returns
// (kindOfOrder -1) count negative.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/request.hpp"
#include "http/handler_road.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

struct SaleProfitQuery {
  std::string actor;
  Json filter;  // the request's object, or {contactId, employeeId, timeType "time", arrayStatus [57]}
  std::int64_t page = 0;
  std::string sort_type;
  std::string sort_by;
  double client_gmt_offset = -7;
  // Not read for the categories past the first page.
  ReportTimeRange range;
  std::vector<std::int64_t> statuses;  // the status word's, or the filter's arrayStatus
};

// The path word and the query, read in the order filter, page, sortType,
// actor (exact), sortBy (the actor's words), clientGMTOffset (time words),
// startTime/endTime, status; the first bad one fails with "validate".
Result<SaleProfitQuery> read_sale_profit_query(std::string actor, const QueryParams& query);
// The same from the request (the path word, then the query string; 400 when
// either does not decode).
InputResult<SaleProfitQuery> read_sale_profit_request(Request& req);

// {result, array (where the actor has records), total}. Runs under the
// caller's database lock, without a transaction; database errors unchanged.
Result<Json> sale_profit_report(DbConn& conn, const Session& session, const SaleProfitQuery& query);

}  // namespace mirel
