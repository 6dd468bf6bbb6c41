/*
 * Turns SQLite's own report of what needs analysing into ANALYZE statements of one index each, and
 * runs them one after another under a row limit. Report lines are gathered in full, then split by
 * table into steps, and running starts only once the whole list exists. The work at the store's
 * open goes another way: it compares the schema with sqlite_stat1 itself and runs what is due in
 * one transaction. Errors from the connection end the work at once and go back to the caller.
 */
#include "store/planner_stats.hpp"

#include <string>
#include <utility>

#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// 0x10000: every table, not only those this connection has used so far;
// 0x02: analyse where it may help; 0x01: only say what would be analysed.
constexpr std::string_view kAfterOpenMask = "0x10003";
constexpr std::string_view kPeriodicMask = "0xffff";

// Serves both to recognise a report line and to build a step, so a quoted name must follow the dot
// directly.
constexpr std::string_view kAnalyzeMain = "ANALYZE \"main\".";

// The table a line of `PRAGMA optimize`'s report names ("ANALYZE "main"."T""),
// or none for a line of another shape.
std::optional<std::string> analysed_table(std::string_view line) {
  if (!line.starts_with(kAnalyzeMain)) return std::nullopt;
  std::string_view quoted = line.substr(kAnalyzeMain.size());
  // The length test keeps a lone quote from passing as both the opening and the closing one.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    name += quoted[i];
    // Inside the quotes a doubled quote stands for one: "a""b" gives a"b. A single one, as in
    // "a"b", means the line is not one quoted name, and it is left unsplit.
    if (quoted[i] == '"') {
      if (i + 1 >= quoted.size() || quoted[i + 1] != '"') return std::nullopt;
      ++i;
    }
  }
  return name;
}

// One step per index of `table` ("ANALYZE "main"."index""), or the table's
// own when it has none.
Status add_table_steps(DbConn& conn, const std::string& table, std::vector<std::string>& steps) {
  auto st = conn.prepare_uncached("SELECT name FROM pragma_index_list(?1) ORDER BY name");
  if (!st) return fail(st.error());
  st->bind(1, table);
  bool any = false;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    steps.push_back(std::string(kAnalyzeMain) + quote_identifier(st->text(0)));
    any = true;
  }
  if (!any) steps.push_back(std::string(kAnalyzeMain) + quote_identifier(table));
  return {};
}

Result<std::vector<std::string>> steps_of(DbConn& conn, std::string_view mask) {
  std::vector<std::string> lines;
  {
    // The statement lives in its own block, so the report is finished before the index queries
    // below run.
    auto st = conn.prepare_uncached("PRAGMA optimize=" + std::string(mask));
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      lines.push_back(st->text(0));
    }
  }
  std::vector<std::string> steps;
  for (const auto& line : lines) {
    const auto table = analysed_table(line);
    if (!table) {
      steps.push_back(line);  // a statement of a shape not split: run as it is
      continue;
    }
    if (auto r = add_table_steps(conn, *table, steps); !r) return fail(r.error());
  }
  return steps;
}

// Takes the result whole, so a failure to list the steps comes back as the failure to run them.
// The first failing step ends the run; the steps before it stay committed.
Status run_steps(DbConn& conn, const Result<std::vector<std::string>>& steps) {
  if (!steps) return fail(steps.error());
  for (const auto& step : *steps)
    if (auto r = run_planner_statistics_step(conn, step); !r) return r;
  return {};
}

}  // namespace

Result<std::vector<std::string>> planner_statistics_steps(DbConn& conn, PlannerRefresh refresh) {
  return steps_of(conn, refresh == PlannerRefresh::AfterOpen ? kAfterOpenMask : kPeriodicMask);
}

Status run_planner_statistics_step(DbConn& conn, const std::string& step) {
  // The limit is a setting of the connection, so it is set along with each step rather than relied
  // on from an earlier one.
  return conn.exec("PRAGMA analysis_limit=" + std::to_string(kPlannerAnalysisLimit) + "; " + step + ";");
}

Status refresh_planner_statistics_after_open(DbConn& conn) {
  return run_steps(conn, planner_statistics_steps(conn, PlannerRefresh::AfterOpen));
}

Status measure_unmeasured_indexes(DbConn& conn) {
  // SQLite makes sqlite_stat1 at the first ANALYZE; naming it in a query before then would be an
  // error, hence this look first.
  auto stats = conn.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'");
  if (!stats) return fail(stats.error());
  // A table without an index has a row whose idx is NULL, and one NULL in the list would keep NOT
  // IN from ever being true: no index would be found.
  const std::string measured =
      stats->value_or(0) > 0 ? " AND name NOT IN (SELECT idx FROM sqlite_stat1 WHERE idx IS NOT NULL)" : "";
  std::vector<std::pair<std::string, std::string>> unmeasured;  // index, table
  {
    auto st = conn.prepare_uncached("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'" + measured +
                                    " ORDER BY name");
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      unmeasured.emplace_back(st->text(0), st->text(1));
    }
  }
  std::string steps;
  for (const auto& [index, table] : unmeasured) {
    // EXISTS stops at the first row, so a large table costs no more than a small one.
    auto rows = conn.query_int("SELECT EXISTS (SELECT 1 FROM " + quote_identifier(table) + ")");
    if (!rows) return fail(rows.error());
    if (rows->value_or(0) > 0) steps += std::string(kAnalyzeMain) + quote_identifier(index) + "; ";
  }
  if (steps.empty()) return {};
  Status done = conn.exec("PRAGMA analysis_limit=" + std::to_string(kPlannerAnalysisLimit) + "; BEGIN; " + steps +
                          "COMMIT;");
  // A statement that fails after BEGIN can leave the transaction open; it is rolled back here, and
  // the first error is the one returned.
  if (!done && conn.in_transaction()) (void)conn.exec("ROLLBACK");
  return done;
}

Status refresh_planner_statistics(DbConn& conn) {
  return run_steps(conn, planner_statistics_steps(conn, PlannerRefresh::Periodic));
}

}  // namespace mirel
