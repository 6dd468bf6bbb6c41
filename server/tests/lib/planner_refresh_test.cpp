// The planner statistics the start-up duty refreshes reach the side
// readers: a reader loads the figures once, when it opens, so one kept
// from before the refresh would plan every snapshot read for a shop that no
// longer is.
#include <gtest/gtest.h>

#include "lib/duties.hpp"
#include "state_fixture.hpp"
#include "store/read_snapshot.hpp"

namespace mirel::test {
namespace {

class PlannerRefresh : public StateTest {
 protected:
  // The index the plan of a lookup by both columns searches.
  static std::string index_of_plan(DbConn& conn) {
    auto st = conn.prepare_uncached("EXPLAIN QUERY PLAN SELECT * FROM t WHERE a = 1 AND b = 0");
    EXPECT_TRUE(st);
    std::string detail;
    while (st && st->step().value_or(false)) detail += st->text(3);
    for (const char* index : {"t_a", "t_b"})
      if (detail.find(index) != std::string::npos) return index;
    return detail;
  }
  std::string index_on_snapshot() {
    auto plan = read_on_snapshot(*state, [](DbConn& conn) -> Result<std::string> { return index_of_plan(conn); });
    EXPECT_TRUE(plan) << plan.error().text();
    return plan.value_or("");
  }
};

TEST_F(PlannerRefresh, SideReadersPlanWithTheStatisticsRefreshedLast) {
  // `a` is unique and `b` the same in every row, but the statistics are of
  // a 20-row table in which `b` is the narrow one (a copied shop's).
  open_state(
      "PRAGMA journal_mode=WAL; CREATE TABLE t(a, b); CREATE INDEX t_a ON t(a); CREATE INDEX t_b ON t(b);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO t SELECT i, 0 FROM n;"
      "ANALYZE; UPDATE sqlite_stat1 SET stat = CASE idx WHEN 't_a' THEN '20 10' ELSE '20 1' END; ANALYZE sqlite_schema;");
  EXPECT_EQ(index_on_snapshot(), "t_b");  // the reader is opened, and kept, with those figures

  refresh_planner_statistics_after_start(state);
  EXPECT_EQ(index_of_plan(lock_database(*state).conn()), "t_a");
  EXPECT_EQ(index_on_snapshot(), "t_a");
}

}  // namespace
}  // namespace mirel::test
