#pragma once
// The query planner's statistics (sqlite_stat1). Without them SQLite guesses
// how selective each index is and may walk a whole shop's index where the
// primary key would find a row at once; with them it picks the narrow one.
// SQLite's advice for a long-lived connection: analyse once after opening
// and again from time to time, letting `PRAGMA optimize` decide which tables
// changed enough to need it. `analysis_limit` bounds the rows each index's
// analysis samples, but every index is still counted whole, so a table of a
// large shop costs seconds: the work is split into one step per index, and
// a caller under the database lock may let requests in between steps.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// Rows read per index by one analysis (SQLite's suggested range).
inline constexpr int kPlannerAnalysisLimit = 400;

enum class PlannerRefresh {
  AfterOpen,  // every table that has no or outdated statistics
  Periodic,   // only the tables used so far whose size moved a lot
};

// The analysis `PRAGMA optimize` would run now (its report, which writes
// nothing), as "ANALYZE" statements of one index each (a table without an
// index: the table). Running them all writes the same statistics as the
// pragma would. Runs outside any transaction.
Result<std::vector<std::string>> planner_statistics_steps(DbConn& conn, PlannerRefresh refresh);

// Runs one step of planner_statistics_steps with kPlannerAnalysisLimit,
// outside any transaction (its own commit).
Status run_planner_statistics_step(DbConn& conn, const std::string& step);

// After opening: every step of PlannerRefresh::AfterOpen at once. A table
// with no rows gets no statistics.
Status refresh_planner_statistics_after_open(DbConn& conn);

// At the store's open, before any request: every index that has no
// statistics row while its table has rows (an index the schema sync just
// made, every index of a shop never analysed) is analysed, in one
// transaction, so that the first requests plan as they will after the
// refresh that follows (PlannerRefresh::AfterOpen). An index already
// measured costs nothing; an empty table gets no statistics.
Status measure_unmeasured_indexes(DbConn& conn);

// From time to time: every step of PlannerRefresh::Periodic at once.
Status refresh_planner_statistics(DbConn& conn);

}  // namespace mirel
