#pragma once
// The query planner's statistics (sqlite_stat1). Without them SQLite guesses
// how selective each index is and may walk a whole shop's index where the
// primary key would find a row at once; with them it picks the narrow one.
// SQLite's advice for a long-lived connection: analyse once after opening
// and again from time to time, letting `PRAGMA optimize` decide which tables
// changed enough to need it. `analysis_limit` bounds each index's scan, so a
// run costs milliseconds even on a shop with years of history.
#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// Rows read per index by one analysis (SQLite's suggested range).
inline constexpr int kPlannerAnalysisLimit = 400;

// After opening (the server runs it once it answers): analyses every table that has none or
// outdated statistics. Runs outside any transaction; the caller holds the
// connection. A table with no rows gets no statistics.
Status refresh_planner_statistics_after_open(DbConn& conn);

// From time to time on the open connection: analyses only the tables whose
// size moved a lot since their last analysis. Runs outside any transaction,
// under the database lock.
Status refresh_planner_statistics(DbConn& conn);

}  // namespace mirel
