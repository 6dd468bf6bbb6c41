// The sales reports per customer or employee read the range's orders once:
// each page and its totals must be exactly what the former pair of
// statements gave (a grouped page, then a second pass over the orders for
// the totals), ties and paging included, on integral amounts (grouped in
// memory), fractional and very large ones (the statements again), null keys,
// null amounts and returns.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "completed_orders_query.hpp"
#include "db_fixture.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/sale_statements.hpp"
#include "query_plan.hpp"
#include "modules/report/query_kit.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// 400 orders of 30 contacts (and a null contact), 3 employees (and none);
// one in seven a return, one in nine with a null kind, one in seventeen
// without a profit; times over some fifty days, each met by several orders. `extra` is added to every amount (0:
// integers), `scale` multiplies them.
void seed_orders(DbConn& conn, double extra, double scale) {
  const std::string orders = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "contactId", "employeeId", "statusOfOrder", "kindOfOrder", )"
      R"("noProduct", "noQuantity", "netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime", "createdAt") )"
      R"(SELECT 'o' || i, 'S1', CASE WHEN i % 31 = 0 THEN NULL ELSE 'c' || (i % 30) END, )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE 'e' || (i % 3) END, CASE WHEN i % 5 = 0 THEN 7 ELSE 5 END, )"
      R"(CASE WHEN i % 9 = 0 THEN NULL WHEN i % 7 = 0 THEN -1 ELSE 1 + i % 3 END, 2, )"
      R"(2 + i % 2 + {0}, (5000 * (i % 3) + {0}) * {1}, (1000 * (i % 2) + {0}) * {1}, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE (500 * (i % 4) + {0}) * {1} END, )"
      R"(strftime('%Y-%m-%dT23:30:00.000Z', '2024-05-25', '+' || (i % 45) || ' days'), )"
      R"(strftime('%Y-%m-%dT11:00:00.000Z', '2024-05-28', '+' || (i % 50) || ' days'), CASE WHEN i % 23 = 0 THEN NULL ELSE '2024-06-0' || (1 + i % 4) || 'T00:00:00.000Z' END FROM n)",
      extra, scale);
  ASSERT_TRUE(conn.exec(orders)) << "orders";
}

std::string person_sums(std::string_view key) {
  return fmt::format(R"(COUNT({}) AS "totalOrder", {}, MAX(t."createdAt") AS "maxCreatedAt")",
                     key == "employeeId" ? R"(t."employeeId")" : R"(t."orderId")", signed_order_totals());
}

// The former statements: the grouped page, then the totals over the orders.
ReportPage former_person_page(DbConn& conn, const SaleQuery& q, std::string_view key) {
  const std::string sums = person_sums(key);
  const std::string rows_sql = fmt::format(
      R"(SELECT {}, t."{}" AS "{}" FROM "SellOrders" t{} GROUP BY t."{}" ORDER BY {}, "maxCreatedAt" DESC{})", sums,
      key, key, q.where, key, q.order, page_limit_clause(q.page));
  const std::string total_sql = fmt::format(R"(SELECT {}, COUNT(DISTINCT t."{}") AS "totalGroupBy" FROM "SellOrders" t{})",
                                            sums, key, q.where);
  ReportPage page{query_json_rows(conn, rows_sql, q.params).value(), std::nullopt};
  if (q.page == 0) page.total = query_json_first_row(conn, total_sql, q.params).value();
  return page;
}

SaleQuery order_range_query(std::string_view column, std::string order, std::int64_t page) {
  return completed_orders_query(column, std::move(order), page, "2024-06-01", "2024-07-01");
}

struct OrderVariant {
  const char* name;
  double extra;
  double scale;
};

TEST(OrderGroups, OnePassAnswersWhatTheFormerStatementsAnswer) {
  const std::vector<std::string> orders = {
      R"("totalMoneyProfit" DESC NULLS FIRST)", R"("totalQuantity" ASC NULLS LAST)", R"("totalOrder" DESC NULLS FIRST)",
      R"("totalOrder" ASC NULLS LAST)", R"("totalMoneyRemain" ASC NULLS LAST)", R"("totalMoneyPay" DESC NULLS FIRST)"};
  for (const OrderVariant v : {OrderVariant{"integers", 0, 1}, OrderVariant{"fractions", 0.1, 1},
                          OrderVariant{"beyond 2^52", 0.3, 1e13}}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, v.extra, v.scale);
    for (const char* column : {"time", "changeStatusTime"})
      for (const std::string& order : orders)
        for (std::int64_t page : {0, 1, 2})
          for (const char* key : {"contactId", "employeeId"}) {
            const SaleQuery q = order_range_query(column, order, page);
            const std::string what = fmt::format("{} {} {} {} page {}", v.name, column, key, order, page);
            Result<ReportPage> got = ReportPage{};
            const auto sql = traced_statements(db.conn, [&] { got = query_order_person_rows(db.conn, q, key); });
            ASSERT_TRUE(got) << what << ": " << got.error().text();
            const ReportPage want = former_person_page(db.conn, q, key);
            EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what;
            EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what;
            // Over the order time the kept person sums answer (after the one
            // seek for an order without its orderId): their rows, then the
            // edge days' orders on the persons' narrow index; past the exact
            // sums the pass in the statements' order follows. Any other clock
            // reads that pass alone; never the grouped statements.
            const bool narrow = std::string_view(column) == "time";
            const bool exact = v.scale == 1;
            for (const std::string& s : sql) EXPECT_EQ(s.find("GROUP BY"), std::string::npos) << what << "\n" << s;
            if (!narrow) {
              EXPECT_EQ(sql.size(), 1u) << what;
              continue;
            }
            ASSERT_GE(sql.size(), exact ? 2u : 3u) << what;
            EXPECT_NE(sql.at(1).find("LocalKeptPersonOrderSums"), std::string::npos) << what;
            for (std::size_t i = 2; i < sql.size() - (exact ? 0 : 1); ++i)
              EXPECT_NE(sql[i].find(kPersonSalesIndexName), std::string::npos) << what << "\n" << sql[i];
          }
  }
}

// Amounts stored as INTEGER sum in SQLite's integer mode (an integer in the
// answer): those orders are left to the statements.
TEST(OrderGroups, IntegerStoredAmountsKeepTheStatementsAnswer) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, 0, 1);
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellOrders" SET "netAmount" = CAST("netAmount" AS INTEGER) + 0 WHERE rowid % 2 = 0)"));
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellOrders" SET "netAmount" = '12' WHERE rowid = 3)"));
  const SaleQuery q = order_range_query("time", R"("totalNetAmount" DESC NULLS FIRST)", 0);
  auto got = query_order_person_rows(db.conn, q, "contactId");
  ASSERT_TRUE(got);
  const ReportPage want = former_person_page(db.conn, q, "contactId");
  EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump());
  EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump());
}

// An order without its orderId, which the narrow index's pass would count:
// the persons' pages leave the index and answer as the statements do.
TEST(OrderGroups, AnOrderWithoutItsOrderIdKeepsTheStatementsCount) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, 0, 1);
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellOrders" SET "orderId" = NULL WHERE "orderId" = 'o2')"));
  const SaleQuery q = order_range_query("time", R"("totalOrder" DESC NULLS FIRST)", 0);
  for (const char* key : {"contactId", "employeeId"}) {
    const auto got = query_order_person_rows(db.conn, q, key);
    ASSERT_TRUE(got);
    const ReportPage want = former_person_page(db.conn, q, key);
    EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << key;
    EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << key;
  }
}

TEST(OrderGroups, NoOrdersGiveTheEmptyTotals) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  const SaleQuery q = order_range_query("time", R"("totalOrder" DESC NULLS FIRST)", 0);
  for (const char* key : {"contactId", "employeeId"}) {
    auto got = query_order_person_rows(db.conn, q, key);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->rows.empty());
    EXPECT_EQ(got->total.value_or(Json()).dump(), former_person_page(db.conn, q, key).total.value_or(Json()).dump()) << key;
  }
}

// The date and month buckets: the page and totals the former pair of
// statements (query_time_bucket_sales) gave, with the bucket's time zone.
// A zone of whole hours reads the kept order sums (kept_order_sums_test);
// this one pass is the road of the others.
TEST(OrderGroups, TimeBucketsAnswerWhatTheFormerStatementsAnswer) {
  constexpr double kZone = 6.5;
  for (const OrderVariant v : {OrderVariant{"integers", 0, 1}, OrderVariant{"fractions", 0.1, 1}}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, v.extra, v.scale);
    for (const char* column : {"time", "changeStatusTime"})
      for (const char* actor : {"date", "month"})
        for (const char* sort_by : {"timeNormal", "totalOrder", "totalNetAmount", "totalMoneyRemain"})
          for (const char* sort_type : {"ASC", "DESC"})
            for (std::int64_t page : {0, 1, 2}) {
              const SaleConditions conditions = shop_conditions("statusOfOrder", {5, 7}, column, "2024-06-01", "2024-07-01");
              const WhereBuilder where = sale_where(conditions);
              const Json filter = {{"timeType", column}};
              const std::string what = fmt::format("{} {} {} {} {} page {}", v.name, column, actor, sort_by, sort_type, page);
              Result<ReportPage> got = ReportPage{};
              const auto sql = traced_statements(db.conn, [&] {
                got = query_time_actor_rows(db.conn, conditions, actor, filter, sort_by, sort_type, page, kZone);
              });
              ASSERT_TRUE(got) << what << ": " << got.error().text();
              const std::string interval = std::string(actor) == "date" ? "day" : actor;
              const auto want = query_time_bucket_sales(
                  db.conn, where, bucket_sql_expr(fmt::format(R"(t."{}")", column), interval, kZone), sort_by, sort_type,
                  page, interval, kZone);
              ASSERT_TRUE(want) << what;
              EXPECT_EQ(Json(got->rows).dump(), Json(want->rows).dump()) << what;
              EXPECT_EQ(got->total.value_or(Json()).dump(), want->total.value_or(Json()).dump()) << what;
              EXPECT_EQ(sql.size(), 1u) << what;
            }
  }
}

// The one pass in the statements' order searches the range on the index
// the former totals statement searches it on (so it meets the orders in
// that order), reads nothing but that index and sorts nothing; the pass
// with exact sums over the order time reads the persons' narrow index,
// which no other statement of that clock reads.
TEST(OrderGroups, OnePassReadsTheRangeAsTheFormerStatements) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, 0, 1);
  {
    // The orders' own read, which the kept person sums leave to it when a
    // kept row is odd: after the seek and the kept rows.
    ASSERT_TRUE(db.conn.exec(R"(UPDATE "LocalKeptPersonOrderSums" SET "odd" = 1)"));
    const SaleQuery q = order_range_query("time", R"("totalMoneyProfit" DESC NULLS FIRST)", 0);
    for (const char* key : {"contactId", "employeeId"}) {
      const auto sql = traced_statements(db.conn, [&] { (void)query_order_person_rows(db.conn, q, key); });
      ASSERT_EQ(sql.size(), 3u) << key;
      const std::string plan = query_plan(db.conn, sql[2]);
      EXPECT_NE(plan.find("USING COVERING INDEX " + std::string(kPersonSalesIndexName)), std::string::npos) << plan;
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
      const std::string former = query_plan(db.conn, fmt::format(R"(SELECT {} FROM "SellOrders" t{} GROUP BY t."{}")",
                                                                 person_sums(key), q.where, key));
      EXPECT_EQ(former.find(kPersonSalesIndexName), std::string::npos) << former;
    }
  }
  for (const char* column : {"changeStatusTime"}) {
    const SaleQuery q = order_range_query(column, R"("totalMoneyProfit" DESC NULLS FIRST)", 0);
    const auto sql = traced_statements(db.conn, [&] { (void)query_order_person_rows(db.conn, q, "contactId"); });
    ASSERT_EQ(sql.size(), 1u) << column;
    const std::string plan = query_plan(db.conn, sql.front());
    const std::string former = query_plan(
        db.conn, fmt::format(R"(SELECT {}, COUNT(DISTINCT t."contactId") FROM "SellOrders" t{})", person_sums("contactId"), q.where));
    EXPECT_NE(plan.find(fmt::format("SEARCH t USING COVERING INDEX SellOrders_shopId_{}_statusOfOrder_", column)),
              std::string::npos)
        << plan;
    const auto search = [](const std::string& p) { return p.substr(p.find("SEARCH t")); };
    EXPECT_EQ(search(plan), search(former)) << column;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

// The report indexes the range was read on before they covered the one
// pass. The sums add in the order the orders are met, so the covering ones
// must meet them in the same order: their leading columns are these, up to
// the unique orderId, with the pass's columns after it.
struct FormerReportIndex {
  const char* column;
  const char* definition;
};
constexpr FormerReportIndex kFormerReportIndexes[] = {
    {"time", R"(("shopId", "time", "statusOfOrder", "kindOfOrder", "productAmount", "netAmount", "moneyPay", )"
             R"("transportFee", "otherFee", "moneyRedeem", "moneyPromotion", "moneyDiscount", "moneyCost", "orderId", )"
             R"("contactId", "turnVisit"))"},
    {"changeStatusTime",
     R"(("shopId", "changeStatusTime", "statusOfOrder", "kindOfOrder", "productAmount", "netAmount", "moneyPay", )"
     R"("transportFee", "otherFee", "moneyRedeem", "moneyPromotion", "moneyDiscount", "moneyCost", "orderId", )"
     R"("contactId", "turnVisit", "time"))"},
};

std::vector<std::int64_t> rowids(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto st = conn.prepare_uncached(sql);
  EXPECT_TRUE(st) << sql;
  std::vector<std::int64_t> out;
  if (!st) return out;
  st->bind_all(params);
  while (st->step().value_or(false)) out.push_back(st->int64(0));
  return out;
}

// Orders of one time come in the former index's order, not by rowid: the
// fixture has such ties (else the test would prove nothing).
TEST(OrderGroups, OnePassMeetsTheOrdersInTheFormerIndexOrder) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, 0.1, 1);
  for (const FormerReportIndex& former : kFormerReportIndexes) {
    const std::string name = fmt::format("former_{}", former.column);
    ASSERT_TRUE(db.conn.exec(fmt::format(R"(CREATE INDEX "{}" ON "SellOrders" {})", name, former.definition)));
    const SaleQuery q = order_range_query(former.column, R"("totalOrder" DESC NULLS FIRST)", 0);
    const SaleConditions conditions = shop_conditions("statusOfOrder", {5, 7}, former.column, "2024-06-01", "2024-07-01");
    const Json filter = {{"timeType", former.column}};
    std::vector<std::string> passes;
    // Over the order time the persons sum exactly on their narrow index:
    // the order does not matter there.
    if (std::string_view(former.column) != "time")
      for (const char* key : {"contactId", "employeeId"})
        passes.push_back(traced_statements(db.conn, [&] { (void)query_order_person_rows(db.conn, q, key); }).at(0));
    passes.push_back(traced_statements(db.conn, [&] {
                       (void)query_time_actor_rows(db.conn, conditions, "date", filter, "totalOrder", "DESC", 0, 6.5);
                     }).at(0));
    const auto want = rowids(db.conn, fmt::format(R"(SELECT t.rowid FROM "SellOrders" t INDEXED BY "{}"{})", name, q.where),
                             q.params);
    ASSERT_GT(want.size(), 50u);
    EXPECT_NE(want, rowids(db.conn, fmt::format(R"(SELECT t.rowid FROM "SellOrders" t{} ORDER BY t."{}", t.rowid)",
                                                q.where, former.column),
                           q.params))
        << "no tie the rowid would order otherwise";
    for (const std::string& pass : passes) {
      ASSERT_TRUE(pass.starts_with("SELECT ")) << pass;
      EXPECT_EQ(rowids(db.conn, "SELECT t.rowid, " + pass.substr(7), q.params), want) << pass;
    }
    ASSERT_TRUE(db.conn.exec(fmt::format(R"(DROP INDEX "{}")", name)));
  }
}

}  // namespace
