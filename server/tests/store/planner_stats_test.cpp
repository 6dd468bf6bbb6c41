// The planner statistics refreshed one index per step: the same statistics
// as `PRAGMA optimize` writes in one run, and nothing left to do after.
#include "store/planner_stats.hpp"

#include <gtest/gtest.h>

#include "../support/test_server.hpp"

namespace mirel::test {
namespace {

// Two tables with indexes (one of a name that needs quoting), one without,
// and an empty one that gets no statistics.
constexpr std::string_view kShop =
    "CREATE TABLE Orders(id INTEGER PRIMARY KEY, shop TEXT, day INT, code TEXT UNIQUE);"
    "CREATE INDEX Orders_shop_day ON Orders(shop, day);"
    "CREATE TABLE \"Odd \"\"name\"(a INT, b INT); CREATE INDEX \"odd \"\"index\" ON \"Odd \"\"name\"(b, a);"
    "CREATE TABLE Plain(x); CREATE TABLE Empty(y); CREATE INDEX Empty_y ON Empty(y);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO Orders SELECT i, 's' || (i % 3), i % 40, 'c' || i FROM n;"
    "INSERT INTO \"Odd \"\"name\" SELECT id % 7, id % 11 FROM Orders; INSERT INTO Plain SELECT id FROM Orders;";

std::string statistics(DbConn& conn) {
  auto st = conn.prepare_uncached("SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx");
  EXPECT_TRUE(st);
  std::string out;
  while (st && st->step().value_or(false)) out += st->text(0) + "|" + st->text(1) + "|" + st->text(2) + "\n";
  return out;
}

DbConn shop_db(const std::filesystem::path& path) {
  auto conn = DbConn::open(path);
  EXPECT_TRUE(conn);
  EXPECT_TRUE(conn->exec(kShop));
  return std::move(*conn);
}

TEST(PlannerStats, StepsWriteWhatOptimizeWrites) {
  TempDir dir;
  DbConn whole = shop_db(dir.path / "whole.db");
  ASSERT_TRUE(whole.exec("PRAGMA analysis_limit=" + std::to_string(kPlannerAnalysisLimit) + "; PRAGMA optimize=0x10002;"));
  DbConn stepped = shop_db(dir.path / "stepped.db");
  auto steps = planner_statistics_steps(stepped, PlannerRefresh::AfterOpen);
  ASSERT_TRUE(steps) << steps.error().text();
  // One step per index; the table without one is analysed itself, the
  // empty one not at all.
  EXPECT_EQ(*steps, (std::vector<std::string>{"ANALYZE \"main\".\"Plain\"", "ANALYZE \"main\".\"odd \"\"index\"",
                                              "ANALYZE \"main\".\"Orders_shop_day\"",
                                              "ANALYZE \"main\".\"sqlite_autoindex_Orders_1\""}));
  for (const auto& step : *steps) ASSERT_TRUE(run_planner_statistics_step(stepped, step)) << step;
  const std::string expected = statistics(whole);
  EXPECT_NE(expected.find("Orders_shop_day|3000 "), std::string::npos) << expected;
  EXPECT_EQ(statistics(stepped), expected);
  // Nothing is left to analyse, after the steps as after the pragma.
  for (DbConn* conn : {&whole, &stepped}) {
    auto again = planner_statistics_steps(*conn, PlannerRefresh::AfterOpen);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty()) << (*again)[0];
  }
}

}  // namespace
}  // namespace mirel::test
