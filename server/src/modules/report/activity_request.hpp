#pragma once
// POST /notify/report/activityData: the activity report of the session's
// shop for at most one week: its orders of the chosen statuses (by creation
// or status-change time), with the pay-book, cash-book and goods-debt
// movements of the period, as timeline rows, and the header of the printed
// report. An operation of the read road: runs under the route's database
// lock, no transaction, writes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/report/activity_entries.hpp"
#include "store/db.hpp"

namespace mirel {

// Most rows a source may give; one more ends the request as too large.
inline constexpr std::size_t kActivitySourceLimit = 5000;
// The longest period, inclusive: 7 days.
inline constexpr std::int64_t kActivityMaxPeriodMillis = 604'800'000;

struct ActivityRequest {
  std::string start;  // canonical UTC texts
  std::string end;
  Json array_status;  // the list as sent (non-empty, whole numbers)
  std::string time_type;  // "time" or "changeStatusTime"
  Json client_offset;     // as sent, for the header
  double offset_hours = 0;
  std::optional<std::string> employee_id;
};

// The body's keys in order: startTime, endTime, arrayStatus, timeType,
// clientGMTOffset, employeeId (optional); the first failure is "validate".
Result<ActivityRequest> read_activity_request(const Json& body);

// The statuses of arrayStatus: 57 first stands for [5, 7]; fractional
// numbers skipped, not finite ones 0, repeats dropped; nothing left: [5, 7].
std::vector<std::int64_t> parse_status_list(const Json& elements);
// The statuses' labels joined by ", " (an unknown status its number).
std::string status_list_text(const Json& elements);

// Labels of money types and categories (built-in, then the shop's own) and
// employee names, the owner as "Chủ Shop" unless an employee row is theirs.
Result<ActivityLookups> load_activity_lookups(DbConn& conn, const Session& session, const Json& shop);

// {"rows": [...], "meta": {...}}. Refuses: not auth without a Shops row; an
// end before the start, a period over 7 days, and a source over 5000 rows,
// each as ERROR with its message; a database error as it is.
Result<Json> activity_report(DbConn& conn, const Session& session, const ActivityRequest& request);

}  // namespace mirel
