#pragma once
// GET /notify/report/profitSaleAdvance: the sales, payments, debts and profit
// of the shop's orders in a range, grouped by the word `actor` (time
// buckets, orders, customers, employees, order kinds, customer groups,
// products, line employees, product groups, categories), 20 groups a page,
// the report's totals on the first page and the records the groups name.
// Returns (kindOfOrder -1) count negative.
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

struct ProfitAdvanceQuery {
  std::string actor;
  ReportTimeRange range;
  std::vector<std::int64_t> word_statuses;  // of the "status" word
  std::string sort_type;
  std::int64_t page = 0;
  std::string sort_by;  // already narrowed to the actor's keys
  Json filter;          // the defaults {arrayStatus: [57], timeType: "time"} with the request's keys over them
  double client_gmt_offset = 0;
};

// Parameters in the order actor, startTime/endTime, status, sortType, page,
// sortBy, filter, clientGMTOffset (default 0 here); the first bad one fails
// with "validate". A sortBy of the general list that the actor does not
// sort by becomes the actor's first key.
Result<ProfitAdvanceQuery> read_profit_advance_query(const QueryParams& query);

// {result, array, total} (see the header comment). Runs under the caller's
// database lock without a transaction; database errors unchanged.
Result<Json> profit_sale_advance(DbConn& conn, const Session& session, const ProfitAdvanceQuery& query);

}  // namespace mirel
