// The kept-excess sums of the cash-book aggregation: read through the leaf
// index of retainedChange.cashBookId, and equal, after every kind of change
// to the sales that carry the leaf, to a recount that looks up the leaves of
// every receipt of the period (the statement the aggregation ran before);
// and the period's sums per type and per category, added exactly from one
// read of the covering index, against the two grouped statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/sale_aggregation.hpp"
#include "store/json_rows.hpp"
#include "query_plan.hpp"
#include "store/leaf_indexes.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace cash_book_aggregation_test {

using F = StoreFilter;
const std::string kShop = "shop-1";
const std::string kStart = "2024-03-01T00:00:00.000Z", kEnd = "2024-03-31T23:59:59.999Z";
const std::string kIn = "2024-03-10T08:00:00.000Z", kOut = "2024-04-02T08:00:00.000Z";

struct KeptShop {
  SyncedDb db{Json{{"shopId", kShop}, {"shopName", "S"}}};

  void receipt(const std::string& id, const std::string& order, const std::string& shop, int type,
               const std::string& classify, const std::string& time, double amount) {
    ASSERT_TRUE(insert_row_only(db.conn, "CashBooks",
                                {{"cashBookId", id},
                                 {"shopId", shop},
                                 {"type", type},
                                 {"classifyId", classify},
                                 {"amount", amount},
                                 {"time", time},
                                 {"referFromName", "Sell_Order"},
                                 {"referFromId", order}}));
  }
  void sale(const std::string& id, const std::string& shop, const Json& retained) {
    ASSERT_TRUE(insert_row_only(db.conn, "SellOrders",
                                {{"orderId", id},
                                 {"shopId", shop},
                                 {"time", kIn},
                                 {"extraInfo", {{"note", "x"}, {"retainedChange", retained}}}}));
  }
  std::vector<Json> rows(const std::string& sql) {
    auto r = query_json_rows(db.conn, sql, {kShop, kStart, kEnd});
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : std::vector<Json>{};
  }
};

TEST(KeptExcessSums, WalkTheLeafIndexThenKeys) {
  SyncedDb db;
  const std::string plan = query_plan(db.conn, kept_excess_sums_sql());
  const Model& orders = lookup_model("SellOrders");
  const std::string index =
      leaf_index_name(orders, lookup_leaf_index("SellOrders", "extraInfo", "retainedChange.cashBookId"));
  EXPECT_NE(plan.find("SCAN k USING INDEX " + index), std::string::npos) << plan;
  EXPECT_NE(plan.find("SEARCH cb USING INDEX sqlite_autoindex_CashBooks_1 (cashBookId=?)"), std::string::npos) << plan;
  EXPECT_NE(plan.find("SEARCH so USING INDEX sqlite_autoindex_SellOrders_1 (orderId=?)"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN cb"), std::string::npos) << plan;
}

TEST(KeptExcessSums, EqualARecountThroughEveryChange) {
  KeptShop s;
  auto kept = [](const std::string& receipt, const Json& amount, const Json& debt, const char* status) {
    Json r = {{"cashBookId", receipt}, {"retainedAmount", amount}, {"status", status}};
    if (!debt.is_null()) r["debtPaymentAmount"] = debt;
    return r;
  };
  // Counted: a complete record of a receipt in the period, amounts as
  // numbers or texts.
  s.receipt("r-a", "o-a", kShop, 1, "in-1", kIn, 600);
  s.sale("o-a", kShop, kept("r-a", 100, 30, "complete"));
  s.receipt("r-f", "o-f", kShop, 1, "in-2", kIn, 80);
  s.sale("o-f", kShop, kept("r-f", "50", nullptr, "complete"));
  // Not counted: pending, receipt outside the period, another order's
  // receipt, another shop, a spending entry.
  s.receipt("r-b", "o-b", kShop, 1, "in-1", kIn, 10);
  s.sale("o-b", kShop, kept("r-b", 7, 0, "pending"));
  s.receipt("r-c", "o-c", kShop, 1, "in-1", kOut, 10);
  s.sale("o-c", kShop, kept("r-c", 7, 0, "complete"));
  s.sale("o-d", kShop, kept("r-a", 7, 0, "complete"));
  s.receipt("r-e", "o-e", "shop-2", 1, "in-1", kIn, 10);
  s.sale("o-e", "shop-2", kept("r-e", 7, 0, "complete"));
  s.receipt("r-g", "o-g", kShop, 2, "in-1", kIn, 10);
  s.sale("o-g", kShop, kept("r-g", 7, 0, "complete"));

  auto expect_same = [&](const std::string& step, const std::string& want) {
    const std::vector<Json> now = s.rows(kept_excess_sums_sql());
    EXPECT_EQ(Json(now).dump(), Json(s.rows(kept_excess_recount_sql())).dump()) << step;
    EXPECT_EQ(Json(now).dump(), want) << step;
  };
  expect_same("seeded", R"([{"classifyId":"in-1","amount":100,"debtPaymentAmount":30},)"
                        R"({"classifyId":"in-2","amount":50,"debtPaymentAmount":0}])");
  // The aggregation moves them: 600 - 100 stays, 70 borrowed, 30 recovered.
  auto cash = aggregate_cash_book(s.db.conn, kShop, kStart, kEnd);
  ASSERT_TRUE(cash);
  EXPECT_EQ(Json(*cash).dump(),
            R"([{"type":1,"classifyId":"in-1","totalAmount":510},{"type":1,"classifyId":"in-2","totalAmount":30},)"
            R"({"type":2,"classifyId":"in-1","totalAmount":10},)"
            R"({"type":1,"classifyId":")" + std::string(kBorrowedDebtClassifyId) + R"(","totalAmount":120},)"
            R"({"type":1,"classifyId":")" + std::string(kRecoveredDebtClassifyId) + R"(","totalAmount":30}])");

  // A record completed later, one cancelled, one rewritten to another
  // receipt, one removed from its order, a sale deleted.
  ASSERT_TRUE(update_rows(s.db.conn, "SellOrders", {{"extraInfo", {{"retainedChange", kept("r-b", 7, 2, "complete")}}}},
                          {F::Eq("orderId", "o-b")}));
  expect_same("completed", R"([{"classifyId":"in-1","amount":107,"debtPaymentAmount":32},)"
                           R"({"classifyId":"in-2","amount":50,"debtPaymentAmount":0}])");
  ASSERT_TRUE(update_rows(s.db.conn, "SellOrders",
                          {{"extraInfo", {{"retainedChange", kept("r-a", 100, 30, "canceled")}}}},
                          {F::Eq("orderId", "o-a")}));
  expect_same("cancelled", R"([{"classifyId":"in-1","amount":7,"debtPaymentAmount":2},)"
                           R"({"classifyId":"in-2","amount":50,"debtPaymentAmount":0}])");
  ASSERT_TRUE(update_rows(s.db.conn, "SellOrders", {{"extraInfo", {{"retainedChange", kept("r-c", 7, 2, "complete")}}}},
                          {F::Eq("orderId", "o-b")}));
  ASSERT_TRUE(update_rows(s.db.conn, "SellOrders", {{"extraInfo", {{"note", "y"}}}}, {F::Eq("orderId", "o-c")}));
  expect_same("moved", R"([{"classifyId":"in-2","amount":50,"debtPaymentAmount":0}])");
  ASSERT_TRUE(delete_rows(s.db.conn, "SellOrders", {F::Eq("orderId", "o-f")}));
  expect_same("deleted", "[]");
}

constexpr const char* kTypeSumsSql =
    R"(SELECT "type", SUM("amount") AS "sum" FROM "CashBooks" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type")";
constexpr const char* kCategorySumsSql =
    R"(SELECT "type", "classifyId", SUM("amount") AS "totalAmount" FROM "CashBooks" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type", "classifyId")";

// The statements' rows, the per-type ones of integer types (what the
// dashboard reads of them), as one text.
std::string former_sums(DbConn& conn, const std::string& start, const std::string& end) {
  const std::vector<SqlValue> period = {kShop, start, end};
  std::vector<Json> rows = query_json_rows(conn, kTypeSumsSql, period).value();
  Json types = Json::array();
  for (Json& row : rows)
    if (row["type"].is_number_integer()) types.push_back(std::move(row));
  return types.dump() + Json(query_json_rows(conn, kCategorySumsSql, period).value()).dump();
}

std::string period_sums(DbConn& conn, const std::string& start, const std::string& end) {
  CashBookSums sums = cash_book_period_sums(conn, kShop, start, end).value();
  Json types = Json::array();
  for (Json& row : sums.per_type)
    if (row["type"].is_number_integer()) types.push_back(std::move(row));
  return types.dump() + Json(sums.per_category).dump();
}

TEST(CashBookPeriodSums, EqualTheGroupedStatementsToTheLastBit) {
  KeptShop shop;
  DbConn& conn = shop.db.conn;
  // 700 entries of March and early April: types 1 to 3, categories of
  // several texts (one a prefix of another, one not ASCII) and none,
  // amounts of mixed magnitudes and signs, some null, some entries of
  // another shop.
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 699) )"
      R"(INSERT INTO "CashBooks" ("cashBookId", "shopId", "type", "classifyId", "amount", "time") )"
      R"(SELECT 'cb' || i, CASE WHEN i % 29 = 0 THEN 'shop-2' ELSE 'shop-1' END, 1 + i % 3, )"
      R"(CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN 'a' WHEN 2 THEN 'ab' WHEN 3 THEN 'ă' ELSE 'B' END, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN )"
      R"(1e-2 WHEN 2 THEN 1e6 ELSE -3e3 END) END, )"
      R"('2024-03-' || printf('%02d', 1 + i % 33 % 31) || 'T' || printf('%02d', (i * 5) % 24) || ':00:00.000Z' )"
      R"(FROM n)"));
  const std::pair<std::string, std::string> ranges[] = {
      {kStart, kEnd}, {"2024-03-03T17:00:00.000Z", "2024-03-20T16:59:59.999Z"}, {"2024-05-01T00:00:00.000Z", "2024-05-02T00:00:00.000Z"}};
  for (const auto& [start, end] : ranges) EXPECT_EQ(period_sums(conn, start, end), former_sums(conn, start, end)) << start;
  // The exact read is one pass over the covering index.
  const auto statements = traced_statements(conn, [&] { (void)cash_book_period_sums(conn, kShop, kStart, kEnd); });
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_NE(query_plan(conn, statements[0]).find("USING COVERING INDEX"), std::string::npos);
  EXPECT_EQ(query_plan(conn, statements[0]).find("TEMP B-TREE"), std::string::npos);
  // Values the exact sums do not take send the period to the statements: a
  // text amount, a tiny one, a type that is no integer, a category that is
  // a blob.
  const char* odd[] = {R"(('odd', 'shop-1', 1, 'a', 'abc', '2024-03-05T00:00:00.000Z'))",
                       R"(('odd', 'shop-1', 1, 'a', 1e-9, '2024-03-05T00:00:00.000Z'))",
                       R"(('odd', 'shop-1', 'x', 'a', 5, '2024-03-05T00:00:00.000Z'))",
                       R"(('odd', 'shop-1', 2, X'07', 5, '2024-03-05T00:00:00.000Z'))"};
  for (const char* row : odd) {
    ASSERT_TRUE(conn.exec(std::string(R"(INSERT INTO "CashBooks" ("cashBookId", "shopId", "type", "classifyId", )"
                                      R"("amount", "time") VALUES )") + row));
    std::size_t runs = 0;
    std::string got;
    runs = traced_statements(conn, [&] { got = period_sums(conn, kStart, kEnd); }).size();
    EXPECT_EQ(got, former_sums(conn, kStart, kEnd)) << row;
    EXPECT_EQ(runs, 3u) << row;
    ASSERT_TRUE(conn.exec(R"(DELETE FROM "CashBooks" WHERE "cashBookId" = 'odd')"));
  }
}

}  // namespace cash_book_aggregation_test
