#include "modules/report/day_total_sums.hpp"

#include <fmt/format.h>
#include <optional>
#include <utility>

#include "store/exact_sum.hpp"
#include "store/json_rows.hpp"
#include "text/json_fields.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// The rows of one span of the plan, summed as the kept columns: added as
// they are (an odd row sends the read to the rows), or taken off as their
// triggers added them (the carried parts, odd flags and counts negated, so
// that the kept day less its rows outside the range is the rows inside; the
// magnitude added, a bound still).
std::string span_sql(const DayTotalsTable& t, std::string_view clock, const DaySpan& span) {
  const bool off = span.sign < 0;
  const char* sign = off ? "-" : "";
  std::string out = fmt::format("SELECT {0} AS \"grp\", {1}COUNT(*), {1}SUM({2}), TOTAL({3})",
                                quote_identifier(t.group), sign, odd_row_sql(t, ""), magnitude_sql(t, ""));
  for (std::string_view a : t.amounts)
    out += off ? fmt::format(", -SUM({}), -COUNT({})", carried_amount_sql("", a), quote_identifier(a))
               : fmt::format(", SUM({0}) * {1}, COUNT({0})", quote_identifier(a), kWholeUnitsPerOne);
  for (std::string_view c : t.counted) out += fmt::format(", {}COUNT({})", sign, quote_identifier(c));
  return out + fmt::format(" FROM {} WHERE \"shopId\" = ? AND {} AND typeof({}) = 'integer' GROUP BY {}",
                           quote_identifier(t.source), span.sql(quote_identifier(clock)), quote_identifier(t.group),
                           quote_identifier(t.group));
}

std::string outer_sum_sql(const DaySum& sum) {
  switch (sum.of) {
    case DaySum::Of::Rows:
      return "SUM(\"n\")";
    case DaySum::Of::Counted:
      return fmt::format("SUM({})", quote_identifier(std::string(sum.column) + "Count"));
    case DaySum::Of::Amount:
      break;
  }
  return fmt::format("CASE WHEN SUM({}) > 0 THEN SUM(CAST({} AS REAL)) / {}.0 END",
                     quote_identifier(std::string(sum.column) + "Count"), quote_identifier(sum.column),
                     kWholeUnitsPerOne);
}

// Whether the kept answer is exact: no odd row, the magnitudes in bound.
bool exact_and_strip(std::vector<Json>& rows) {
  double magnitude = 0;
  for (Json& row : rows) {
    if (read_number_or_zero(member_of(row, "odd")) != 0) return false;
    magnitude += read_number_or_zero(member_of(row, "magnitude"));
    row.erase("odd");
    row.erase("magnitude");
  }
  return whole_units_exact(magnitude);
}

}  // namespace

std::string day_total_sums_sql(const DaySumsQuery& q, const DayPlan& plan) {
  const DayTotalsTable& t = *q.table;
  const std::string clock(t.clocks[q.clock]);
  // A kept row whose sums ran past the integers (a magnitude turned REAL)
  // counts as odd.
  std::string kept = "SELECT \"grp\"";
  const std::vector<std::string> columns = day_totals_columns(t);
  for (const std::string& c : std::vector(columns.begin() + 4, columns.end()))
    kept += c == "odd" ? ", \"odd\" + (typeof(\"magnitude\") <> 'integer') AS \"odd\"" : ", " + quote_identifier(c);
  kept += fmt::format(" FROM {} WHERE \"shopId\" = ? AND \"clock\" = {} AND \"day\" >= ? AND \"day\" < ?",
                      quote_identifier(t.name), q.clock);
  for (const DaySpan& span : plan.spans) kept += " UNION ALL " + span_sql(t, clock, span);
  std::string out = fmt::format("SELECT \"grp\" AS {}", quote_identifier(q.group_alias));
  for (const DaySum& s : q.sums) out += ", " + outer_sum_sql(s) + " AS " + quote_identifier(s.alias);
  return out + fmt::format(", SUM(\"odd\") AS \"odd\", TOTAL(\"magnitude\") AS \"magnitude\" FROM ({}) "
                           "GROUP BY \"grp\" HAVING SUM(\"n\") > 0 ORDER BY \"grp\"",
                           kept);
}

Result<std::optional<std::vector<Json>>> kept_day_total_sums(DbConn& conn, const DaySumsQuery& q) {
  const std::optional<DayPlan> plan = day_plan(q.start, q.end);
  if (!plan) return std::nullopt;
  const std::string shop(q.shop_id);
  std::vector<SqlValue> params{shop, plan->first, plan->last};
  for (const DaySpan& span : plan->spans) params.insert(params.end(), {shop, span.from, span.to});
  auto rows = query_json_rows(conn, day_total_sums_sql(q, *plan), params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (!exact_and_strip(*rows)) return std::nullopt;
  return std::move(*rows);
}

Result<std::vector<Json>> day_total_sums(DbConn& conn, const DaySumsQuery& q, const std::string& row_sql,
                                         const std::vector<SqlValue>& row_params) {
  auto kept = kept_day_total_sums(conn, q);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (*kept) return std::move(**kept);
  return query_json_rows(conn, row_sql, row_params);
}

}  // namespace mirel
