#include "store/planner_stats.hpp"

#include <string>

namespace mirel {
namespace {

Status run_optimize(DbConn& conn, std::string_view mask) {
  const std::string sql =
      "PRAGMA analysis_limit=" + std::to_string(kPlannerAnalysisLimit) + "; PRAGMA optimize" + std::string(mask) + ";";
  return conn.exec(sql);
}

}  // namespace

// 0x10000: every table, not only those this connection has used so far;
// 0x02: analyse where it may help.
Status refresh_planner_statistics_after_open(DbConn& conn) { return run_optimize(conn, "=0x10002"); }

Status refresh_planner_statistics(DbConn& conn) { return run_optimize(conn, ""); }

}  // namespace mirel
