// The order report's page is read in two steps (the page's keys from the
// covering index, then its rows): every page must be the former single
// statement's, ties included, and that statement must still read the range
// on the (shopId, column) index whose order the keys' tie order follows.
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
      R"( FROM "SellOrders" t{1} ORDER BY {2}{3})",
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

TEST(OrderRows, TheFormerStatementReadsTheRangeOnItsColumnsIndex) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn, "500.0");
  for (const char* column : {"time", "changeStatusTime"}) {
    const std::string plan = query_plan(db.conn, former_rows_sql(query(column, R"("moneyProfit" DESC NULLS FIRST)", 0)));
    EXPECT_NE(plan.find(fmt::format("USING INDEX SellOrders_shopId_{} (", column)), std::string::npos) << plan;
  }
}

}  // namespace order_rows_test
