#pragma once
// A grouped report's page and its totals from one pass over the rows.
//
// The reports group a range's lines or orders, sort the groups and show one
// page of 20, with the totals of the whole range on the first page. Rather
// than a second statement reading every row again for the totals, the
// groups are computed once and window functions over all groups give the
// totals before the page is cut, so the rows are read once.
//
// The totals must be the very numbers the second statement gave:
//   - a COUNT, a MAX, and COUNT(DISTINCT key) (the groups with a key) are
//     exact from the groups whatever the values;
//   - a SUM of doubles over the groups adds in another order than a SUM
//     over the rows, which can round differently. It is exact (every partial
//     sum is an integer below 2^53, in any order) when every summed value is
//     an integer and the sum of their magnitudes stays below 2^52. The
//     grouped statement checks that over the rows it reads; when it does not
//     hold, the totals come from `fallback_total_sql` as before.
// Run under the caller's database lock, without a transaction; database
// errors unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

// Integers whose magnitudes sum below 2^52 add up exactly in any order (with
// room to spare for the rounding of the magnitude sum itself).
inline constexpr double kExactSumLimit = 4503599627370496.0;

// How one total is made from the groups' column of the same name.
enum class GroupTotalKind {
  Sum,          // SUM of the groups' sums (doubles: guarded as above)
  Max,          // MAX of the groups' maxima
  CountGroups,  // the number of groups whose `key` column is not null
  AllGroups,    // the number of groups
};

struct GroupTotal {
  std::string name;
  GroupTotalKind kind = GroupTotalKind::Sum;
};

// One grouped report statement.
//   columns:    "<aggregates AS aliases>, <key> AS <alias>";
//   from_sql:   " FROM ... WHERE ..." (the rows, read once);
//   group_by:   the GROUP BY terms;
//   order_sql:  the ORDER BY terms over the aliases (ties then fall in the
//               groups' own order, as in a plain grouped statement);
//   exact_values: the row expressions the summed totals add up (signed or
//               not), checked to be integers of bounded magnitude;
//   totals:     the total object's members, in their order;
//   key:        the group key alias CountGroups counts;
//   fallback_total_sql: the totals statement the page must match (same values bound).
struct GroupedPageQuery {
  std::string columns;
  std::string from_sql;
  std::string group_by;
  std::string order_sql;
  std::vector<std::string> exact_values;
  std::vector<GroupTotal> totals;
  std::string key;
  std::string fallback_total_sql;
};

// The page of `page` (20 groups at saturating_page_offset) with, on page 0,
// the totals of every group; on other pages the groups alone are read and
// `total` is empty. Rows keep exactly `columns`.
Result<ReportPage> query_grouped_page(DbConn& conn, const GroupedPageQuery& query, const std::vector<SqlValue>& params,
                                      std::int64_t page);

}  // namespace mirel
