#pragma once
// GET /notify/shop/overview, the dashboard: the shop's own counters, the
// stock and cash movements of a period, its sell orders per status (by
// creation time and by the processing time the shop chose for its sales
// reports), its cash book per category, the orders in progress and three
// warning counts. An operation of the read road: runs under the route's
// database lock, no transaction, writes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// startTime and endTime (required times), then startTimeOfToday (missing or
// empty: start_of_today_text); the first failure is "validate".
struct ShopOverviewQuery {
  std::string start;
  std::string end;
  std::string start_of_today;
};
Result<ShopOverviewQuery> read_shop_overview_query(const QueryParams& query);

// The start of the current day at the fixed offset UTC+7, whatever the
// shop's own offset, as canonical UTC text (17:00 of the previous UTC day).
std::string start_of_today_text();

// The first column of the first row of a COUNT statement, as an integer.
Result<std::int64_t> query_report_count(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params);

// {"overview": ...} with its 33 keys in answer order. No Shops row: not auth.
// Gives the first database error, and no partial answer.
Result<Json> shop_overview(DbConn& conn, const Session& session, const ShopOverviewQuery& query);

}  // namespace mirel
