// The order report's page is read in two steps (the page's keys from the
// covering index, then its rows): every page must be the single
// statement's, ties (by rowid) included, and that statement must still read
// the range on an index that leads with (shopId, column).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "completed_orders_query.hpp"
#include "modules/report/sale_statements.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

// Named: the folder's tests build as one unity file.
namespace order_rows_test {

// 120 orders, four at each instant, with few distinct amounts (many ties),
// some without a profit or a change time, returns and a null kind; `net`
// is the netAmount as SQL over i.
void seed(DbConn& conn, const std::string& net) {
  ASSERT_TRUE(conn.exec(fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119) )"
      R"(INSERT INTO "SellOrders" ("orderId", "orderCode", "shopId", "statusOfOrder", "kindOfOrder", "noProduct", )"
      R"("noQuantity", "netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime") )"
      R"(SELECT 'o' || (119 - i), 'DH' || i, 'S1', CASE WHEN i % 5 = 0 THEN 7 ELSE 5 END, )"
      R"(CASE WHEN i % 9 = 0 THEN NULL WHEN i % 7 = 0 THEN -1 ELSE 1 END, 1 + i % 3, 1.0 + i % 2, {0}, )"
      R"(({0}) / 2, CASE WHEN i % 13 = 0 THEN NULL ELSE 100.0 * (i % 3) END, )"
      R"(strftime('%Y-%m-%dT%H:00:00.000Z', '2024-06-01', '+' || (i / 4 * 7) || ' hours'), )"
      R"(CASE WHEN i % 11 = 0 THEN NULL ELSE strftime('%Y-%m-%dT%H:00:00.000Z', '2024-06-01', '+' || (i / 4 * 5) || ' hours') END FROM n)",
      net)));
}

SaleQuery query(std::string_view column, std::string order, std::int64_t page) {
  return completed_orders_query(column, std::move(order), page, "2024-06-01T05:00:00.000Z", "2024-07-01");
}

std::string former_rows_sql(const SaleQuery& q) {
  return fmt::format(
      R"(SELECT t."orderId", t."orderCode", t."optionOrderCode", t."kindOfOrder", t."time", t."changeStatusTime", )"
      R"(t."noProduct" * {0} AS "totalProduct", t."noQuantity" * {0} AS "totalQuantity", )"
      R"(t."netAmount" * {0} AS "totalNetAmount", t."moneyPay" * {0} AS "totalMoneyPay", )"
      R"((t."netAmount" - t."moneyPay") * {0} AS "totalMoneyRemain", t."moneyProfit" * {0} AS "totalMoneyProfit")"
      R"( FROM "SellOrders" t{1} ORDER BY {2}, t.rowid ASC{3})",
      kOrderSignSql, q.where, q.order, page_limit_clause(q.page));
}

TEST(OrderRows, EveryPageIsTheFormerStatementsTiesIncluded) {
  const std::vector<std::string> orders = {R"("moneyProfit" DESC NULLS FIRST)", R"("moneyProfit" ASC NULLS LAST)",
                                           R"("time" DESC NULLS FIRST)",        R"("time" ASC NULLS LAST)",
                                           R"("totalNetAmount" DESC NULLS FIRST)", R"("totalMoneyRemain" ASC NULLS LAST)",
                                           R"("totalProduct" DESC NULLS FIRST)", R"("totalQuantity" ASC NULLS LAST)"};
  int two_steps = 0, one_statement = 0;
  for (const char* net : {"500.0", "1000.0 * (i % 4) + 0.25"}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed(db.conn, net);
    for (const char* column : {"time", "changeStatusTime"})
      for (const std::string& order : orders)
        for (std::int64_t page : {0, 1, 2, 5}) {
          const SaleQuery q = query(column, order, page);
          const std::string what = fmt::format("{} {} {} page {}", net, column, order, page);
          Result<ReportPage> got = ReportPage{};
          const auto sql = traced_statements(db.conn, [&] { got = query_order_rows(db.conn, q); });
          ASSERT_TRUE(got) << what << ": " << got.error().text();
          const bool by_keys = std::ranges::any_of(sql, [](const std::string& s) { return s.find("json_each") != s.npos; });
          ++(by_keys ? two_steps : one_statement);
          const auto want = query_json_rows(db.conn, former_rows_sql(q), q.params);
          ASSERT_TRUE(want) << what;
          EXPECT_EQ(Json(got->rows).dump(), Json(*want).dump()) << what;
        }
  }
  // Both roads were taken: the two steps where the statement sorts the
  // range, the statement where it walks an index in the term's order.
  EXPECT_GT(two_steps, 0);
  EXPECT_GT(one_statement, 0);
}

TEST(OrderRows, TheStatementReadsTheRangeOnAnIndexOfItsColumn) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn, "500.0");
  for (const char* column : {"time", "changeStatusTime"}) {
    const std::string plan = query_plan(db.conn, former_rows_sql(query(column, R"("moneyProfit" DESC NULLS FIRST)", 0)));
    EXPECT_NE(plan.find(fmt::format("USING INDEX SellOrders_shopId_{}", column)), std::string::npos) << plan;
  }
}

// The tie order, pinned: orders equal under the page's term come in rowid
// (insertion) order, on the road of the page by its keys (the sums' terms)
// and on that of the one statement (the clock's own term), with and
// without the planner's statistics. Six orders equal in every sum,
// inserted (so by rowid) as o1, o2, o3, o4, o6, o5: o1 an hour after the
// others; among those, o2 of status 7, o3 of kind 2, o4 of a greater
// productAmount, o5 and o6 equal on the covering index's columns up to
// orderId, so that no index's order is the rowid's. Both clocks read the
// same.
void seed_ties(DbConn& conn) {
  struct Order {
    const char* id;
    const char* time;
    int status, kind;
    double product_amount;
  };
  const Order orders[] = {{"o1", "2024-06-02T11:00:00.000Z", 5, 1, 10}, {"o2", "2024-06-02T10:00:00.000Z", 7, 1, 10},
                          {"o3", "2024-06-02T10:00:00.000Z", 5, 2, 10}, {"o4", "2024-06-02T10:00:00.000Z", 5, 1, 20},
                          {"o6", "2024-06-02T10:00:00.000Z", 5, 1, 10}, {"o5", "2024-06-02T10:00:00.000Z", 5, 1, 10}};
  for (const Order& o : orders)
    ASSERT_TRUE(conn.exec(fmt::format(
        R"(INSERT INTO "SellOrders" ("orderId", "orderCode", "shopId", "statusOfOrder", "kindOfOrder", "noProduct", )"
        R"("noQuantity", "netAmount", "moneyPay", "moneyProfit", "productAmount", "time", "changeStatusTime") )"
        R"(VALUES ('{0}', 'DH{0}', 'S1', {2}, {3}, 2, 3.0, 500.0, 200.0, 50.0, {4}, '{1}', '{1}'))",
        o.id, o.time, o.status, o.kind, o.product_amount)));
}

std::string ids_of(const std::vector<Json>& rows) {
  std::string ids;
  for (const Json& row : rows) ids += row.value("orderId", std::string("?")) + " ";
  return ids;
}

TEST(OrderTies, EqualTermsComeInRowidOrderOnBothRoadsWithAndWithoutStatistics) {
  const std::string rowid = "o1 o2 o3 o4 o6 o5 ", later_last = "o2 o3 o4 o6 o5 o1 ";
  struct Case {
    const char* clock;
    const char* order;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"time", R"("totalNetAmount" DESC NULLS FIRST)", rowid},
      {"time", R"("totalMoneyRemain" ASC NULLS LAST)", rowid},
      {"time", R"("totalProduct" DESC NULLS FIRST)", rowid},
      {"time", R"("totalQuantity" ASC NULLS LAST)", rowid},
      {"time", R"("time" ASC NULLS LAST)", later_last},
      {"time", R"("time" DESC NULLS FIRST)", rowid},
      {"time", R"("moneyProfit" DESC NULLS FIRST)", rowid},
      {"changeStatusTime", R"("totalMoneyPay" DESC NULLS FIRST)", rowid},
      {"changeStatusTime", R"("totalMoneyProfit" ASC NULLS LAST)", rowid},
      {"changeStatusTime", R"("time" ASC NULLS LAST)", later_last},
      {"changeStatusTime", R"("time" DESC NULLS FIRST)", rowid},
      {"changeStatusTime", R"("moneyProfit" ASC NULLS LAST)", rowid},
  };
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_ties(db.conn);
  for (const char* statistics : {"none", "ANALYZE"}) {
    if (std::string_view(statistics) == "ANALYZE") {
      ASSERT_TRUE(db.conn.exec("ANALYZE"));
    }
    for (const Case& c : cases) {
      const SaleQuery q = completed_orders_query(c.clock, c.order, 0, "2024-06-01", "2024-07-01");
      auto page = query_order_rows(db.conn, q);
      ASSERT_TRUE(page) << c.clock << " " << c.order << ": " << page.error().text();
      EXPECT_EQ(ids_of(page->rows), c.want) << statistics << " " << c.clock << " " << c.order;
    }
  }
}

}  // namespace order_rows_test
