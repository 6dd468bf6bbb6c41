// The revenue books through HTTP against the grouped statements they are
// folded from, on the same database: with ties (many lines of one time, an
// order at two times, null order ids, pages 0, 1 and past the end, more
// distinct orders than the fold's first table holds), odd values (null
// amounts, negative rates, rate -1, a null rate, sums whose last bit
// depends on the order of their lines) and rates matching none, every route
// answers what the statements answer, byte for byte, without running them;
// a line the fold does not take (a text amount, an order id that is no
// text, a text rate) sends a route back to the statements, with the same
// answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "revenue_book_cases.hpp"
#include "shop_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The requests of every book.
const std::vector<RevenueAsk> kAsks = {
    {"s1a", {}},
    {"s1a", {{"page", "2"}}},
    {"s1a", {{"page", "3"}}},
    {"s1a", {{"page", "1000"}}},
    {"s1a", {{"timeFilter", R"({"startTime":"2024-05-02T00:00:00.000Z","endTime":"2024-05-04T00:00:00.000Z"})"}}},
    {"s2a", {{"vatRate", "8"}, {"tncnRate", "1.5"}}},
    {"s2a", {{"vatRate", "8"}, {"tncnRate", "1.5"}, {"page", "2"}}},
    {"s2a", {{"vatRate", "-2"}, {"tncnRate", "-0.5"}}},
    {"s2a", {{"vatRate", "99"}, {"tncnRate", "1"}}},
    {"s2b", {{"vatRate", "8"}}},
    {"s2b", {{"vatRate", "-1"}}},
    {"s2b", {{"vatRate", "x"}}},
    {"s2aTaxAmount", {}},
    {"s2bTaxAmount", {}},
    {"statisticConfigRevenue", {}},
    {"overviewTax", {}},
};

std::string at(int day, int hour = 1) {
  char text[40];
  std::snprintf(text, sizeof text, "2024-05-%02dT%02d:00:00.000Z", day, hour);
  return text;
}

// Ties and odd values the fold takes, inserted out of the index's order.
std::vector<RevenueLine> folding_lines() {
  std::vector<RevenueLine> lines;
  // 25 orders at one time (more than a page), and one of them again later.
  for (int i = 24; i >= 0; --i) lines.push_back({"o" + std::to_string(100 + i), at(1), 10.0 + i});
  lines.push_back({"o105", at(2), 5.0});
  // Null order ids: two at the first time (of two rates), one later.
  lines.push_back({SqlValue{}, at(1), 7.0});
  lines.push_back({SqlValue{}, at(1), 3.0, 10.0, 1.0});
  lines.push_back({SqlValue{}, at(2), 2.0});
  // Null amounts: beside a real one, and alone.
  lines.push_back({"o107", at(1), SqlValue{}});
  lines.push_back({"nothing", at(3), SqlValue{}});
  // Rate -1, negative rates, a null rate, a return.
  lines.push_back({"minus", at(3), 50.0, -1.0, 0.0});
  lines.push_back({"negative", at(3), 40.0, -2.0, -0.5});
  lines.push_back({"unrated", at(3), 9.0, SqlValue{}, 1.0});
  lines.push_back({"back", at(3), -100.0, 8.0, 1.5, "Return_Order"});
  // One order's lines whose sum depends on their order: the index holds
  // them by rate (3e31, -3e31, 0.3, 2.75e15 gives 2.7500000000000005e15; by
  // value or as inserted 2750000000000000).
  lines.push_back({"kbn", at(4), 2.75e15, 9.0, 1.0});
  lines.push_back({"kbn", at(4), 0.3, 7.0, 1.0});
  lines.push_back({"kbn", at(4), -3e31, 6.0, 1.0});
  lines.push_back({"kbn", at(4), 3e31, 5.0, 1.0});
  // The same values in one rate pair at four times: the grouped statements'
  // sorter keeps the index's order within the pair.
  lines.push_back({"k4", at(8), 2.75e15, 10.0, 2.0});
  lines.push_back({"k3", at(7), 0.3, 10.0, 2.0});
  lines.push_back({"k2", at(6), -3e31, 10.0, 2.0});
  lines.push_back({"k1", at(5), 3e31, 10.0, 2.0});
  return lines;
}

class RevenueFoldRoutesTest : public ::testing::Test, public ShopFixture {
 protected:
  void store(const std::vector<RevenueLine>& lines) {
    DbConn conn = open_server_db(*server);
    int n = 0;
    store_revenue_lines(conn, session.shopId, lines, n);
  }

  // Each request through HTTP, and the fold alone, against the grouped
  // statements' answer; gives the requests whose fold ran a grouped
  // statement.
  std::vector<std::string> compare_every_ask() {
    return compare_revenue_asks(*this, kAsks, ran_a_grouped_statement, RevenueRead::Folded);
  }

  static bool ran_a_grouped_statement(const std::vector<std::string>& statements, const RevenueRoute&,
                                      const RevenueAsk&) {
    for (const std::string& sql : statements)
      if (sql.find("GROUP BY") != std::string::npos && sql.find("\"TaxLines\"") != std::string::npos) return true;
    return false;
  }
};

TEST_F(RevenueFoldRoutesTest, FoldedBooksAnswerWhatTheGroupedStatementsAnswer) {
  store(folding_lines());
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  // The cases that matter, seen in the answers themselves.
  TJson first = get("/accounting/s1a?taxTimeKey=2024-Q2");
  ASSERT_EQ(first["orders"].size(), 20u);
  EXPECT_EQ(first["orders"][0]["orderId"], "o100");
  EXPECT_EQ(first["orders"][7]["totalNetAmount"], 17);
  TJson second = get("/accounting/s1a?taxTimeKey=2024-Q2&page=2");
  std::vector<std::string> rows;
  for (const TJson& row : second["orders"]) rows.push_back(row["orderId"].dump() + " " + row["totalNetAmount"].dump());
  EXPECT_EQ(rows, (std::vector<std::string>{R"("o120" 30)", R"("o121" 31)", R"("o122" 32)", R"("o123" 33)",
                                            R"("o124" 34)", "null 10", R"("o105" 5)", "null 2", R"("back" -100)",
                                            R"("negative" 40)", R"("nothing" null)", R"("kbn" 2.7500000000000005e+15)",
                                            R"("k1" 3e+31)", R"("k2" -3e+31)", R"("k3" 0.3)",
                                            R"("k4" 2750000000000000)"}));
  const TJson statistic = get("/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2")["results"];
  ASSERT_FALSE(statistic.empty());
  EXPECT_EQ(statistic[0]["vatRate"], nullptr);
  EXPECT_EQ(pair_net_amount(*this, 10, 2), "2.7500000000000005e+15");

  // The overview's profit path reads the groups by VAT rate as well.
  ASSERT_EQ(take_profit_path(*this), nullptr);
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
}

TEST_F(RevenueFoldRoutesTest, ManyOrdersAtTwoTimesCountOnce) {
  // More distinct ids than the fold's first table holds, each order's two
  // lines apart (a day between them), so each id is met again later.
  std::vector<RevenueLine> lines;
  for (int i = 0; i < 1500; ++i) {
    const std::string order = "many-" + std::to_string(i);
    lines.push_back({order, at(10, i % 24), 1.0 + i});
    lines.push_back({order, at(11, i % 24), 0.5, 10.0, 1.0});
  }
  store(lines);
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"]["totalOrder"], 1500);
}

TEST_F(RevenueFoldRoutesTest, ALineTheFoldDoesNotTakeSendsTheBookToTheStatements) {
  const std::vector<std::pair<const char*, RevenueLine>> odd = {
      {"a text amount", {"text", at(2), std::string("12abc")}},
      {"an order id that is no text", {Blob{"\x01\xff"}, at(2), 4.0}},
      {"a text rate", {"rated", at(2), 4.0, std::string("eight")}},
  };
  for (const auto& [name, line] : odd) {
    SCOPED_TRACE(name);
    {
      DbConn conn = open_server_db(*server);
      ASSERT_TRUE(conn.exec(R"(DELETE FROM "TaxLines")"));
    }
    std::vector<RevenueLine> lines = folding_lines();
    lines.push_back(line);
    store(lines);
    EXPECT_FALSE(compare_every_ask().empty());
  }
}

}  // namespace
