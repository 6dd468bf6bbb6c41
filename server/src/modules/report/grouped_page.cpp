/*
 * Runs a grouped report statement and returns one page of groups, with the range's totals on page
 * 0. There the groups become a subquery, window functions over it attach the totals to each row,
 * and guard columns tell whether the summed totals can be trusted to the last bit. When they
 * cannot, or no group exists, the fallback statement supplies the totals. The helper columns share
 * a prefix and are removed before the page is returned.
 */
#include "modules/report/grouped_page.hpp"

#include <fmt/format.h>
#include <utility>

#include "store/json_rows.hpp"

namespace mirel {
namespace {

// Column names no report alias starts with: the guard's and the totals'.
constexpr std::string_view kHidden = "__";
// Both names must begin with kHidden, or drop_hidden_columns would leave them in the rows. The
// suffix _all marks their value over all groups.
constexpr std::string_view kFraction = "__fraction";
constexpr std::string_view kMagnitude = "__magnitude";

// Per row: 1 when some value is not an integer (text included), and the sum
// of the values' magnitudes.
std::string guard_columns(const std::vector<std::string>& values) {
  // 2.5 differs from its ROUND and gives 1, and 3 gives 0. A null compares to null, which MAX
  // skips, and adds 0 to the magnitude. At least one expression is needed, since MAX() without an
  // argument is not valid SQL.
  std::string fraction, magnitude;
  for (const std::string& v : values) {
    fraction += fmt::format("{}({}) <> ROUND({})", fraction.empty() ? "" : " OR ", v, v);
    magnitude += fmt::format("{}ABS(COALESCE({}, 0))", magnitude.empty() ? "" : " + ", v);
  }
  return fmt::format(R"(, MAX({}) AS "{}", SUM({}) AS "{}")", fraction, kFraction, magnitude, kMagnitude);
}

// Each total's name must be an alias in query.columns, except for CountGroups, which reads the
// key, and AllGroups, which reads no column.
std::string window_of(const GroupTotal& total, std::string_view key) {
  switch (total.kind) {
    case GroupTotalKind::Sum: return fmt::format(R"(SUM(g."{}") OVER ())", total.name);
    case GroupTotalKind::Max: return fmt::format(R"(MAX(g."{}") OVER ())", total.name);
    case GroupTotalKind::CountGroups: return fmt::format(R"(COUNT(g."{}") OVER ())", key);
    case GroupTotalKind::AllGroups: return "COUNT(*) OVER ()";
  }
  return "NULL";
}

// The windows see all groups before LIMIT cuts the page, so with 45 groups each returned row
// carries the totals of all 45.
std::string one_pass_sql(const GroupedPageQuery& query) {
  std::string windows = fmt::format(R"(, MAX(g."{0}") OVER () AS "{0}_all", SUM(g."{1}") OVER () AS "{1}_all")",
                                    kFraction, kMagnitude);
  for (std::size_t i = 0; i < query.totals.size(); ++i)
    windows += fmt::format(R"(, {} AS "{}total{}")", window_of(query.totals[i], query.key), kHidden, i);
  return fmt::format("SELECT g.*{} FROM (SELECT {}{}{} GROUP BY {}) g ORDER BY {}{}", windows, query.columns,
                     guard_columns(query.exact_values), query.from_sql, query.group_by, query.order_sql,
                     page_limit_clause(0));
}

// A null means that no value was present, which counts as exact; a missing column does not. The
// limit itself is already refused.
bool sums_are_exact(const Json& row) {
  const auto fraction = row.find(std::string(kFraction) + "_all");
  const auto magnitude = row.find(std::string(kMagnitude) + "_all");
  if (fraction == row.end() || magnitude == row.end()) return false;
  if (!fraction->is_null() && !(fraction->is_number_integer() && fraction->get<std::int64_t>() == 0)) return false;
  return magnitude->is_null() || (magnitude->is_number() && magnitude->get<double>() < kExactSumLimit);
}

// Counts and maxima need no guard, so a report without a Sum skips the check.
bool has_sums(const GroupedPageQuery& query) {
  for (const GroupTotal& total : query.totals)
    if (total.kind == GroupTotalKind::Sum) return true;
  return false;
}

// The totals carried by the first row, in their order.
Json totals_of(const GroupedPageQuery& query, const Json& row) {
  Json total = Json::object();
  for (std::size_t i = 0; i < query.totals.size(); ++i) {
    auto cell = row.find(fmt::format("{}total{}", kHidden, i));
    total[query.totals[i].name] = cell == row.end() ? Json() : *cell;
  }
  return total;
}

// erase returns the next member, so the iterator is advanced only when a member is kept.
void drop_hidden_columns(std::vector<Json>& rows) {
  for (Json& row : rows)
    for (auto it = row.begin(); it != row.end();)
      it = it.key().starts_with(kHidden) ? row.erase(it) : std::next(it);
}

}  // namespace

Result<ReportPage> query_grouped_page(DbConn& conn, const GroupedPageQuery& query, const std::vector<SqlValue>& params,
                                      std::int64_t page) {
  // Later pages need no totals, so the statement carries neither guards nor windows.
  if (page != 0) {
    const std::string rows_sql = fmt::format("SELECT {}{} GROUP BY {} ORDER BY {}{}", query.columns, query.from_sql,
                                             query.group_by, query.order_sql, page_limit_clause(page));
    auto rows = query_json_rows(conn, rows_sql, params);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return ReportPage{std::move(*rows), std::nullopt};
  }
  auto rows = query_json_rows(conn, one_pass_sql(query), params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  ReportPage result{std::move(*rows), std::nullopt};
  // No group, or sums that another order could round otherwise: the totals
  // statement itself (over no row it costs nothing).
  if (result.rows.empty() || (has_sums(query) && !sums_are_exact(result.rows.front()))) {
    // Binds the same values as the grouped statement, so its marks must match in number and order.
    auto total = query_json_first_row(conn, query.fallback_total_sql, params);
    if (!total) return std::unexpected(std::move(total.error()));
    result.total = std::move(*total);
  } else {
    result.total = totals_of(query, result.rows.front());
  }
  // Has to come last: the guard check and totals_of read the hidden columns of the first row.
  drop_hidden_columns(result.rows);
  return result;
}

}  // namespace mirel
