// The revenue books from the kept sums of the quarter's days: every route
// through HTTP answers what the grouped statements answer, byte for byte,
// and takes the kept cells without folding the quarter's lines (ties at a
// rounding midpoint, sums that do not add up exactly, null amounts and
// order ids, rates -1 and null, lines on the quarter's edge days inside and
// outside it, a time filter with partial days); an order with lines on two
// days sends the books that count orders back to the lines until it has
// lines on one day again; and after any edit of the lines the kept cells are
// those a build from the lines gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/revenue_fold.hpp"
#include "modules/accounting/tax_period.hpp"
#include "query_plan.hpp"
#include "revenue_book_cases.hpp"
#include "shop_fixture.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"
#include "stored_rows.hpp"

namespace kept_revenue_sums_test {

using namespace mirel;
using namespace mirel::test;

namespace {

const std::vector<RevenueAsk> kAsks = {
    {"s1a", {}},
    {"s1a", {{"page", "2"}}},
    {"s1a", {{"page", "1000"}}},
    {"s1a", {{"timeFilter", R"({"startTime":"2024-05-02T06:00:00.000Z","endTime":"2024-05-04T12:00:00.000Z"})"}}},
    {"s2a", {{"vatRate", "8"}, {"tncnRate", "1.5"}}},
    {"s2a", {{"vatRate", "-1"}, {"tncnRate", "0"}}},
    {"s2a", {{"vatRate", "99"}, {"tncnRate", "1"}}},
    {"s2b", {{"vatRate", "10"}}},
    {"s2b", {{"vatRate", "-1"}}},
    {"s2aTaxAmount", {}},
    {"s2bTaxAmount", {}},
    {"statisticConfigRevenue", {}},
    {"overviewTax", {}},
};

std::string at(int month, int day, int hour = 1) {
  char text[40];
  std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:00:00.000Z", month, day, hour);
  return text;
}

// The quarter 2024-Q2 is [2024-03-31T17:00Z, 2024-06-30T17:00Z): its whole
// days are April 1st to June 29th, its edge days March 31st and June 30th.
std::vector<RevenueLine> quarter_lines() {
  std::vector<RevenueLine> lines;
  // 25 orders of two lines each over three whole days (more than a page).
  for (int i = 0; i < 25; ++i) {
    const std::string order = "o" + std::to_string(100 + i);
    lines.push_back({order, at(5, 2 + i % 3), 10.0 + i});
    lines.push_back({order, at(5, 2 + i % 3), 0.25 * i, 10.0, 1.0});
  }
  // A tie: 0.1 + 0.2 lies halfway between two doubles; and ten times 0.1.
  lines.push_back({"tie", at(5, 6), 0.1, 10.0, 2.0});
  lines.push_back({"tie", at(5, 6), 0.2, 10.0, 2.0});
  for (int i = 0; i < 10; ++i) lines.push_back({"tenth-" + std::to_string(i), at(5, 7, i), 0.1, 5.0, 0.5});
  // Null order ids, null amounts, rates -1 and null, a return.
  lines.push_back({SqlValue{}, at(5, 2), 7.0});
  lines.push_back({SqlValue{}, at(5, 8), 3.0, 10.0, 1.0});
  lines.push_back({"o101", at(5, 3), SqlValue{}});
  lines.push_back({"nothing", at(5, 9), SqlValue{}});
  lines.push_back({"minus", at(5, 9), 50.0, -1.0, 0.0});
  lines.push_back({"untaxed", at(5, 9), 20.0, 5.0, -1.0});
  lines.push_back({"unrated", at(5, 9), 9.0, SqlValue{}, 1.0});
  lines.push_back({"back", at(5, 10), -100.0, 8.0, 1.5, "Return_Order"});
  // The edge days, inside the quarter and outside it.
  lines.push_back({"first-edge", "2024-03-31T18:00:00.000Z", 11.5});
  lines.push_back({"first-edge", "2024-03-31T18:00:00.000Z", 1.75, 10.0, 1.0});
  lines.push_back({"before", "2024-03-31T16:59:59.999Z", 1000.0});
  lines.push_back({"last-edge", "2024-06-30T16:59:59.999Z", 12.5});
  lines.push_back({"after", "2024-06-30T17:00:00.000Z", 1000.0});
  // A rate pair found only after the quarter, on its last UTC day: the
  // books that take that day's lines after the end off its cells must not
  // show it.
  lines.push_back({"after-only", "2024-06-30T21:00:00.000Z", 3.0, 7.0, 0.5});
  // An order counted once from June 30th's cell with lines on both sides of
  // the end (it stays), and one only after it (it goes).
  lines.push_back({"both-sides", "2024-06-30T10:00:00.000Z", 4.0});
  lines.push_back({"both-sides", "2024-06-30T20:00:00.000Z", 6.0});
  // Lines no book counts: a stock line, an import.
  lines.push_back({"stock", at(5, 2), 500.0, 8.0, 1.5, "Sell_Order", 0});
  lines.push_back({"import", at(5, 2), 500.0, 8.0, 1.5, "Import_Order"});
  return lines;
}

class KeptRevenueSumsTest : public ::testing::Test, public ShopFixture {
 protected:
  void store(const std::vector<RevenueLine>& lines) {
    DbConn conn = open_server_db(*server);
    store_revenue_lines(conn, session.shopId, lines, stored_);
  }

  // Each request through HTTP against the grouped statements' answer;
  // gives the requests whose route folded the quarter's lines instead of
  // reading the kept cells.
  std::vector<std::string> compare_every_ask() { return compare_revenue_asks(*this, kAsks, folded_the_lines); }

  static bool folded_the_lines(const std::vector<std::string>& statements, const RevenueRoute& route,
                               const RevenueAsk& ask) {
    int ordered_reads = 0;
    bool cells = false;
    for (const std::string& sql : statements) {
      cells = cells || sql.find("LocalKeptRevenueSums") != std::string::npos;
      if (sql.find(R"(ORDER BY tl."time", tl."referFromId")") != std::string::npos) ++ordered_reads;
    }
    // A later page has no statistic: it reads its own lines alone.
    return ordered_reads > (route.lists_orders ? 1 : 0) || cells == (ask.query.count("page") != 0);
  }

  int stored_ = 0;
};

TEST_F(KeptRevenueSumsTest, BooksFromTheKeptDaysAnswerWhatTheStatementsAnswer) {
  store(quarter_lines());
  // A page past the first reads only its lines; a time filter with partial
  // days reads its edges from the lines.
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  const TJson statistic = get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"];
  // o100..o124, tie, the ten tenths, nothing, back, the two edges' orders
  // and both-sides.
  EXPECT_EQ(statistic["totalOrder"], 25 + 1 + 10 + 4 + 1);
  EXPECT_EQ(pair_net_amount(*this, 10, 2), "0.30000000000000004");

  // The overview's profit path reads the groups by VAT rate.
  ASSERT_EQ(take_profit_path(*this), nullptr);
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
}

// A line the cells cannot take after the quarter's end, on its last UTC
// day, makes that day's cell odd: the books answer from the lines, as the
// statements.
TEST_F(KeptRevenueSumsTest, AnOddLineAfterTheQuarterLeavesTheBooksToTheLines) {
  std::vector<RevenueLine> lines = quarter_lines();
  lines.push_back({"odd-after", "2024-06-30T18:00:00.000Z", 1e300});
  store(lines);
  (void)compare_revenue_asks(*this, kAsks, [](const auto&, const auto&, const auto&) { return false; });
}

TEST_F(KeptRevenueSumsTest, ABookTheKeptCellsHoldNoLineOfReadsNoLine) {
  store(quarter_lines());
  // s2a as its screen first asks it (no rate: null, which no line equals),
  // half a pair, a pair no line has, a rate that reads as no number: the
  // kept cells say the book is empty, so no walk of the quarter's lines
  // looks for its page.
  const std::vector<RevenueAsk> empty = {{"s2a", {}},
                                         {"s2a", {{"vatRate", "8"}}},
                                         {"s2a", {{"vatRate", "99"}, {"tncnRate", "1"}}},
                                         {"s2b", {{"vatRate", "x"}}}};
  const auto walked = [](const std::vector<std::string>& statements, const RevenueRoute&, const RevenueAsk&) {
    for (const std::string& sql : statements)
      if (sql.find(R"(ORDER BY tl."time", tl."referFromId")") != std::string::npos) return true;
    return false;
  };
  EXPECT_EQ(compare_revenue_asks(*this, empty, walked), std::vector<std::string>{});
  EXPECT_EQ(get("/accounting/s2a?taxTimeKey=2024-Q2")["orders"], TJson::array());
  // A book with lines still walks for its page.
  EXPECT_EQ(compare_revenue_asks(*this, {{"s2a", {{"vatRate", "8"}, {"tncnRate", "1.5"}}}}, walked).size(), 1u);
}

TEST_F(KeptRevenueSumsTest, AnOrderOnTwoDaysIsCountedFromTheLinesUntilItIsOnOneAgain) {
  std::vector<RevenueLine> lines = quarter_lines();
  lines.push_back({"twice", at(5, 20), 4.0});
  lines.push_back({"twice", at(5, 21), 6.0});
  store(lines);
  // Only the books that count the orders of the pair 8 / 1.5 or of every
  // rated line read the lines; the sums alone and the other pairs stay kept.
  EXPECT_EQ(compare_every_ask(), (std::vector<std::string>{"/accounting/s1a?taxTimeKey=2024-Q2",
                                                           "/accounting/s2a?taxTimeKey=2024-Q2&tncnRate=1.5&vatRate=8",
                                                           "/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2"}));
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"]["totalOrder"], 42);

  // Its line of the 21st moved to the 20th: one day again, kept again.
  DbConn conn = open_server_db(*server);
  ASSERT_TRUE(conn.exec(R"(UPDATE "TaxLines" SET "time" = '2024-05-20T05:00:00.000Z' WHERE "referFromId" = 'twice' AND "time" > '2024-05-21')"));
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"]["totalOrder"], 42);
}

// The kept cells, every column, in key order.
std::string kept_cells(DbConn& conn) {
  auto rows = query_json_rows(conn,
                              R"(SELECT * FROM "LocalKeptRevenueSums" ORDER BY "shopId", "kind", "time", "vatRate", )"
                              R"("tncnRate")",
                              {});
  EXPECT_TRUE(rows);
  return rows ? Json(*rows).dump() : "";
}

TEST(KeptRevenueSumsCells, EveryEditOfTheLinesLeavesTheCellsABuildGives) {
  SyncedDb db;
  ASSERT_TRUE(db.conn.is_open());
  int n = 0;
  store_revenue_lines(db.conn, "S", quarter_lines(), n);
  store_revenue_lines(db.conn, "T", {{"other-shop", at(5, 2), 1.0}, {"o100", at(5, 2), 2.0}}, n);
  const std::vector<std::pair<const char*, const char*>> edits = {
      {"an order's lines to another day, one by one",
       R"(UPDATE "TaxLines" SET "time" = '2024-05-12T03:00:00.000Z' WHERE "referFromId" = 'o103')"},
      {"one line of an order to another day", R"(UPDATE "TaxLines" SET "time" = '2024-05-13T03:00:00.000Z' WHERE "lineId" = 'line-3')"},
      {"and to a third", R"(UPDATE "TaxLines" SET "time" = '2024-05-14T03:00:00.000Z' WHERE "lineId" = 'line-4')"},
      {"one back", R"(UPDATE "TaxLines" SET "time" = '2024-05-02T01:00:00.000Z' WHERE "lineId" = 'line-4')"},
      {"rates changed", R"(UPDATE "TaxLines" SET "vatRate" = 10.0, "tncnRate" = 1.0 WHERE "referFromId" = 'o104')"},
      {"a rate to -1", R"(UPDATE "TaxLines" SET "tncnRate" = -1.0 WHERE "lineId" = 'line-11')"},
      {"amounts changed, one to a value the sums do not take",
       R"(UPDATE "TaxLines" SET "netAmount" = CASE WHEN "lineId" = 'line-12' THEN 1e-9 ELSE "netAmount" * 3 END WHERE "referFromId" = 'o105')"},
      {"an order id changed, one to null", R"(UPDATE "TaxLines" SET "referFromId" = CASE WHEN "lineId" = 'line-13' THEN NULL ELSE 'renamed' END WHERE "referFromId" = 'o106')"},
      {"lines out of the books and back", R"(UPDATE "TaxLines" SET "taxMoney" = 0 WHERE "referFromId" = 'o107')"},
      {"one of them back", R"(UPDATE "TaxLines" SET "taxMoney" = 1 WHERE "lineId" = 'line-15')"},
      {"a kind changed", R"(UPDATE "TaxLines" SET "referFromName" = 'Import_Order' WHERE "referFromId" = 'o108')"},
      {"a line to the other shop", R"(UPDATE "TaxLines" SET "shopId" = 'T' WHERE "lineId" = 'line-21')"},
      {"an order's lines removed", R"(DELETE FROM "TaxLines" WHERE "referFromId" IN ('o109', 'tie'))"},
      {"every line of a day removed", R"(DELETE FROM "TaxLines" WHERE "time" LIKE '2024-05-04%')"},
      {"written again as they were", R"(UPDATE "TaxLines" SET "netAmount" = "netAmount", "time" = "time")"},
  };
  for (const auto& [name, sql] : edits) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(db.conn.exec(sql));
    const std::string kept = kept_cells(db.conn);
    ASSERT_TRUE(kv_set(db.conn, "keptRevenueSums:LocalKeptRevenueSums", "out of date"));
    ASSERT_TRUE(sync_kept_revenue_sums(db.conn));
    EXPECT_EQ(kept, kept_cells(db.conn));
  }
}

// The build fills the table in code with the rows, rowids and storage
// types its fill statement writes, reading the lines alone: over two shops'
// lines of every kind the cells keep (orders on several days and rate
// pairs, null and -1 rates, amounts the sums do not carry, an amount stored
// as text); lines whose keys the statement groups by their type (a rate or
// an order id of another type) hand the fill to the statement.
TEST(KeptRevenueSumsCells, TheFillInCodeWritesTheRowsOfTheFillStatement) {
  struct Case {
    const char* name;
    std::vector<RevenueLine> more;
    bool in_code;
  };
  const std::vector<Case> cases = {
      {"lines the code takes",
       {{"odd", at(5, 11), 1e-9},
        {"odd", at(5, 11), 1e13, 10.0, 1.0},
        {"text", at(5, 11), std::string("x")},
        {"spans", at(5, 12), 1.0, 10.0, 1.0},
        {"spans", at(5, 13), 2.0, 10.0, 1.0},
        {"spans", at(5, 13), 3.0, 5.0, 1.0},
        {"spans", at(5, 13), 4.0, 5.0, SqlValue{}}},
       true},
      {"a rate of text", {{"text-rate", at(5, 11), 1.0, std::string("eight")}}, false},
      {"an order id of bytes", {{Blob{"\x01"}, at(5, 11), 1.0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncedDb db;
    ASSERT_TRUE(db.conn.is_open());
    int n = 0;
    store_revenue_lines(db.conn, "S", quarter_lines(), n);
    store_revenue_lines(db.conn, "S", c.more, n);
    store_revenue_lines(db.conn, "T", {{"other-shop", at(5, 2), 1.0}, {"o100", at(5, 2), 2.0}}, n);
    const TwoFills f =
        fill_both_ways(db.conn, "LocalKeptRevenueSums", fill_kept_revenue_sums, "kept_revenue_fill_groups");
    EXPECT_EQ(f.rows[0], f.rows[1]);
    EXPECT_GT(f.rows[1].size(), 0u);
    EXPECT_TRUE(f.by_statement[0]);
    EXPECT_EQ(f.by_statement[1], !c.in_code);
  }
}

// The fold and the kept cells give one kind of group, sum for sum, for
// every grouping (the fold's groups by VAT rate take the VAT alone), the
// one group of Whole included.
TEST(KeptRevenueSumsCells, TheFoldAndTheCellsGiveTheSameGroups) {
  SyncedDb db;
  ASSERT_TRUE(db.conn.is_open());
  int n = 0;
  store_revenue_lines(db.conn, "S", quarter_lines(), n);
  auto period = resolve_tax_period("2024-Q2");
  ASSERT_TRUE(period);
  const RevenueLinesQuery lines{std::string(kRevenueLinesFrom),
                                make_tax_book_params(Session{"S", {}}, period->start, period->end)};
  const auto rows = [](const std::vector<RevenueGroup>& groups) {
    return Json(revenue_group_rows(groups, {RevenueCell::VatRate, RevenueCell::TncnRate, RevenueCell::Net,
                                            RevenueCell::Vat, RevenueCell::Tncn, RevenueCell::Tax}))
        .dump();
  };
  for (RevenueGrouping grouping : {RevenueGrouping::ByPair, RevenueGrouping::ByVatRate, RevenueGrouping::Whole}) {
    SCOPED_TRACE(static_cast<int>(grouping));
    auto folded = fold_rate_groups(db.conn, lines, grouping, RateSums::NetAndTaxes);
    auto kept = read_kept_revenue(db.conn, "S", period->start, period->end, {"", {}, grouping, std::nullopt, {}});
    ASSERT_TRUE(folded && *folded && kept && *kept);
    if (grouping == RevenueGrouping::ByVatRate)
      for (RevenueGroup& g : **kept) g.sums[kTncnSum] = g.sums[kTaxSum] = std::nullopt;
    EXPECT_EQ(rows(**folded), rows(**kept));
    EXPECT_EQ((*kept)->size(), grouping == RevenueGrouping::ByPair ? 7u : grouping == RevenueGrouping::Whole ? 1u : 5u);
  }
}

}  // namespace

}  // namespace kept_revenue_sums_test
