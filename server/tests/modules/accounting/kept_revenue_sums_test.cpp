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

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "query_plan.hpp"
#include "shop_fixture.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"

namespace kept_revenue_sums_test {

using namespace mirel;
using namespace mirel::test;

namespace {

using Serve = Result<Json> (*)(DbConn&, const Session&, const QueryParams&);
struct Book {
  Serve kept, grouped;
  bool lists_orders;  // reads its page from the lines besides its sums
};
const std::map<std::string, Book> kBooks = {
    {"s1a", {serve_s1a_book<>, serve_s1a_book<RevenueRead::Grouped>, true}},
    {"s2a", {serve_s2a_book<>, serve_s2a_book<RevenueRead::Grouped>, true}},
    {"s2b", {serve_s2b_book<>, serve_s2b_book<RevenueRead::Grouped>, true}},
    {"s2aTaxAmount", {serve_s2a_tax_amount<>, serve_s2a_tax_amount<RevenueRead::Grouped>, false}},
    {"s2bTaxAmount", {serve_s2b_tax_amount<>, serve_s2b_tax_amount<RevenueRead::Grouped>, false}},
    {"overviewTax", {serve_overview_tax<>, serve_overview_tax<RevenueRead::Grouped>, false}},
    {"statisticConfigRevenue",
     {serve_statistic_config_revenue<>, serve_statistic_config_revenue<RevenueRead::Grouped>, false}}};

struct Ask {
  std::string route;
  std::map<std::string, std::string> query;
};
const std::vector<Ask> kAsks = {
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

struct Line {
  SqlValue order;
  std::string time;
  SqlValue net, vat = 8.0, tncn = 1.5;
  const char* kind = "Sell_Order";
  int tax_money = 1;
};

std::string at(int month, int day, int hour = 1) {
  char text[40];
  std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:00:00.000Z", month, day, hour);
  return text;
}

// The quarter 2024-Q2 is [2024-03-31T17:00Z, 2024-06-30T17:00Z): its whole
// days are April 1st to June 29th, its edge days March 31st and June 30th.
std::vector<Line> quarter_lines() {
  std::vector<Line> lines;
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
  // Lines no book counts: a stock line, an import.
  lines.push_back({"stock", at(5, 2), 500.0, 8.0, 1.5, "Sell_Order", 0});
  lines.push_back({"import", at(5, 2), 500.0, 8.0, 1.5, "Import_Order"});
  return lines;
}

std::string percent_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

void store_lines(DbConn& conn, const std::string& shop_id, const std::vector<Line>& lines, int& n) {
  ASSERT_TRUE(conn.exec("BEGIN"));
  for (const Line& line : lines) {
    auto st = conn.prepare_uncached(
        R"(INSERT INTO "TaxLines" ("lineId", "shopId", "productId", "referFromId", "referFromName", "time",)"
        R"( "netAmount", "vatRate", "tncnRate", "taxMoney", "taxStock") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1))");
    ASSERT_TRUE(st);
    const std::string id = "line-" + std::to_string(++n);
    st->bind_all({id, shop_id, id, line.order, std::string(line.kind), line.time, line.net, line.vat, line.tncn,
                  std::int64_t{line.tax_money}});
    ASSERT_TRUE(st->run());
  }
  ASSERT_TRUE(conn.exec("COMMIT"));
}

class KeptRevenueSumsTest : public ::testing::Test, public ShopFixture {
 protected:
  void store(const std::vector<Line>& lines) {
    DbConn conn = open_server_db(*server);
    store_lines(conn, session.shopId, lines, stored_);
  }

  // Each request through HTTP against the grouped statements' answer;
  // gives the requests whose route folded the quarter's lines instead of
  // reading the kept cells.
  std::vector<std::string> compare_every_ask() {
    DbConn conn = open_server_db(*server);
    const Session shop{session.shopId, session.ownerId};
    std::vector<std::string> folded;
    for (const Ask& ask : kAsks) {
      QueryParams query{ask.query, {}};
      query.first["taxTimeKey"] = "2024-Q2";
      std::string path = "/accounting/" + ask.route + "?taxTimeKey=2024-Q2";
      for (const auto& [name, value] : ask.query) path += "&" + name + "=" + percent_encoded(value);
      const Book& book = kBooks.at(ask.route);
      auto grouped = book.grouped(conn, shop, query);
      EXPECT_TRUE(grouped) << path;
      if (!grouped) continue;
      TJson expected = TJson{{"error", nullptr}};
      expected.update(TJson::parse(grouped->dump()));
      EXPECT_EQ(get(path).dump(), expected.dump()) << path;
      int ordered_reads = 0;
      bool cells = false;
      for (const std::string& sql : traced_statements(conn, [&] { EXPECT_TRUE(book.kept(conn, shop, query)); })) {
        cells = cells || sql.find("LocalKeptRevenueSums") != std::string::npos;
        if (sql.find(R"(ORDER BY tl."time", tl."referFromId")") != std::string::npos) ++ordered_reads;
      }
      // A later page has no statistic: it reads its own lines alone.
      if (ordered_reads > (book.lists_orders ? 1 : 0) || cells == (ask.query.count("page") != 0))
        folded.push_back(path);
    }
    return folded;
  }

  int stored_ = 0;
};

TEST_F(KeptRevenueSumsTest, BooksFromTheKeptDaysAnswerWhatTheStatementsAnswer) {
  store(quarter_lines());
  // A page past the first reads only its lines; a time filter with partial
  // days reads its edges from the lines.
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  const TJson statistic = get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"];
  // o100..o124, tie, the ten tenths, nothing, back and the two edges' orders.
  EXPECT_EQ(statistic["totalOrder"], 25 + 1 + 10 + 4);
  for (const TJson& group : get("/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2")["results"])
    if (group["vatRate"] == 10 && group["tncnRate"] == 2) {
      EXPECT_EQ(group["totalNetAmount"].dump(), "0.30000000000000004");
    }

  // The overview's profit path reads the groups by VAT rate.
  ASSERT_EQ(put("/accounting/taxSetting?taxTimeKey=2024-Q2", {{"groupRevenue", 3}, {"taxByRevenue", false}})["error"],
            nullptr);
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
}

TEST_F(KeptRevenueSumsTest, AnOrderOnTwoDaysIsCountedFromTheLinesUntilItIsOnOneAgain) {
  std::vector<Line> lines = quarter_lines();
  lines.push_back({"twice", at(5, 20), 4.0});
  lines.push_back({"twice", at(5, 21), 6.0});
  store(lines);
  // Only the books that count the orders of the pair 8 / 1.5 or of every
  // rated line read the lines; the sums alone and the other pairs stay kept.
  EXPECT_EQ(compare_every_ask(), (std::vector<std::string>{"/accounting/s1a?taxTimeKey=2024-Q2",
                                                           "/accounting/s2a?taxTimeKey=2024-Q2&tncnRate=1.5&vatRate=8",
                                                           "/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2"}));
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"]["totalOrder"], 41);

  // Its line of the 21st moved to the 20th: one day again, kept again.
  DbConn conn = open_server_db(*server);
  ASSERT_TRUE(conn.exec(R"(UPDATE "TaxLines" SET "time" = '2024-05-20T05:00:00.000Z' WHERE "referFromId" = 'twice' AND "time" > '2024-05-21')"));
  EXPECT_EQ(compare_every_ask(), std::vector<std::string>{});
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q2")["statisticInfo"]["totalOrder"], 41);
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
  store_lines(db.conn, "S", quarter_lines(), n);
  store_lines(db.conn, "T", {{"other-shop", at(5, 2), 1.0}, {"o100", at(5, 2), 2.0}}, n);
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

}  // namespace

}  // namespace kept_revenue_sums_test
