#pragma once
// Sums of a period per group read from the kept day totals
// (store/day_totals.hpp), by the range's day plan (store/kept_table.hpp's
// day_plan): the days it keeps from the totals, each edge day's part inside
// the range added from the rows, or its part outside taken off its kept row,
// all in one SQL statement. Gives
// the rows the row statement would give for its integer groups, byte for
// byte, or, when the range holds an amount the totals cannot carry exactly
// (or keeps no day), runs the row statement itself.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/day_totals.hpp"
#include "store/db.hpp"

namespace mirel {

// One output column: the sum of an amount (SUM), the number of rows
// (COUNT(*)) or the number of non-null values of a counted column.
struct DaySum {
  enum class Of { Amount, Rows, Counted };
  const char* alias;
  Of of;
  std::string_view column;  // the amount or counted column; unused for Rows
};

struct DaySumsQuery {
  const DayTotalsTable* table;
  std::size_t clock;  // index into table->clocks
  std::string_view shop_id;
  std::string_view start;  // canonical UTC texts, both inclusive
  std::string_view end;
  const char* group_alias;
  std::vector<DaySum> sums;
};

// The rows of `row_sql` (bound with `row_params`): SELECT <group> AS
// group_alias, <sums in order> FROM the source WHERE shopId = ? AND clock >= ?
// AND clock <= ? GROUP BY <group>, keeping only the rows whose group is an
// integer (the others are dropped from the kept answer), in group order.
// Runs under the caller's lock; database errors unchanged.
Result<std::vector<Json>> day_total_sums(DbConn& conn, const DaySumsQuery& query, const std::string& row_sql,
                                         const std::vector<SqlValue>& row_params);

// The kept answer alone: std::nullopt where day_total_sums would run the row
// statement (no whole day, an odd row, magnitudes out of bound), so that a
// caller can sum the rows another way first.
Result<std::optional<std::vector<Json>>> kept_day_total_sums(DbConn& conn, const DaySumsQuery& query);

// The SQL of the kept answer under `plan` (store/kept_table.hpp's
// day_plan), for the query-plan tests: its marks take the shop and the kept
// days' span, then the shop and the bounds of each span of the plan.
std::string day_total_sums_sql(const DaySumsQuery& query, const DayPlan& plan);

}  // namespace mirel
