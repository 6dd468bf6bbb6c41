// The grouped sales pages read their rows once: each page and its totals
// must be exactly what the former pair of statements gave (a grouped page,
// then a second pass over the rows for the totals), ties and paging
// included, on integral amounts (totals from the groups), fractional and
// very large ones (totals from the rows), null keys, returns and every kind
// of status list; and the line statements read the lines through their
// covering indexes.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "completed_orders_query.hpp"
#include "db_fixture.hpp"
#include "modules/report/sale_statements.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// 600 lines of 45 products (and a null product), 300 orders of 30 contacts
// (and a null contact); one in seven a return (status 7), of the others one
// in five delivering (4), the rest completed (5). `extra` is added to every
// quantity and amount (0: integers), `scale` multiplies the amounts.
void seed(DbConn& conn, double extra, double scale) {
  const std::string lines = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) )"
      R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "employeeId", "contactId", )"
      R"("orderStatus", "kindOfOrder", "quantity", "netAmount", "moneyProfit", "time", "createdAt") )"
      R"(SELECT 'l' || i, 'o' || (i / 2), 'S1', CASE WHEN i % 37 = 0 THEN NULL ELSE 'p' || (i % 45) END, )"
      R"(CASE WHEN i % 11 = 0 THEN NULL ELSE 'e' || (i % 3) END, 'c' || (i % 30), )"
      R"(CASE WHEN i % 7 = 0 THEN 7 WHEN i % 5 = 0 THEN 4 ELSE 5 END, )"
      R"(CASE WHEN i % 7 = 0 THEN -1 ELSE 1 END, 1 + i % 3 + {0}, (1000 * (i % 4) + {0}) * {1}, (100 * (i % 2) + {0}) * {1}, )"
      R"('2024-06-' || printf('%02d', 1 + i % 7) || 'T10:00:00.000Z', '2024-06-0' || (1 + i % 5) || 'T00:00:00.000Z' FROM n)",
      extra, scale);
  const std::string orders = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "contactId", "employeeId", "statusOfOrder", "kindOfOrder", )"
      R"("noProduct", "noQuantity", "netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime", "createdAt") )"
      R"(SELECT 'o' || i, 'S1', CASE WHEN i % 31 = 0 THEN NULL ELSE 'c' || (i % 30) END, )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE 'e' || (i % 3) END, 5, CASE WHEN i % 7 = 0 THEN -1 ELSE 1 END, 2, )"
      R"(2 + i % 2 + {0}, (5000 * (i % 3) + {0}) * {1}, (1000 * (i % 2) + {0}) * {1}, (500 * (i % 4) + {0}) * {1}, )"
      R"('2024-06-10T00:00:00.000Z', '2024-06-10T00:00:00.000Z', '2024-06-0' || (1 + i % 4) || 'T00:00:00.000Z' FROM n)",
      extra, scale);
  ASSERT_TRUE(conn.exec(lines)) << "lines";
  ASSERT_TRUE(conn.exec(orders)) << "orders";
}

// " t" unless the table text carries its alias.
std::string table_alias(std::string_view table) { return table.find(" t ") == std::string_view::npos ? " t" : ""; }

// The former statements: the grouped page, then the totals over the rows.
ReportPage former_page(DbConn& conn, const SaleQuery& q, std::string_view table, std::string_view columns,
                       std::string_view key) {
  const std::string rows_sql = fmt::format(
      R"(SELECT {}, t."{}" AS "{}" FROM "{}"{}{} GROUP BY t."{}" ORDER BY {}, "maxCreatedAt" DESC{})", columns, key,
      key, table, table_alias(table), q.where, key, q.order, page_limit_clause(q.page));
  const std::string total_sql = fmt::format(R"(SELECT {}, COUNT(DISTINCT t."{}") AS "totalGroupBy" FROM "{}"{}{})",
                                            columns, key, table, table_alias(table), q.where);
  ReportPage page{query_json_rows(conn, rows_sql, q.params).value(), std::nullopt};
  if (q.page == 0) page.total = query_json_first_row(conn, total_sql, q.params).value();
  return page;
}

// The former line statements read the range on (shopId, time) or (shopId,
// changeStatusTime), the one index of each they had.
ReportPage former_line_page(DbConn& conn, const SaleQuery& q, std::string_view columns, std::string_view key) {
  const std::string lines = fmt::format(R"(SellLines" t INDEXED BY "SellLines_shopId_{})",
                                        q.range_column().empty() ? "time" : q.range_column());
  return former_page(conn, q, lines, columns, key);
}

struct Variant {
  const char* name;
  double extra;
  double scale;
};

// The lines of June by `range`, of the given statuses when there are any
// (then named as the line reports name them, so that completed ones alone
// read their own index), ordered by `order`.
SaleQuery june_lines(const std::vector<std::int64_t>& statuses, std::string order, std::int64_t page,
                     const std::string& range = "time") {
  SaleConditions c = shop_conditions("orderStatus", statuses, range, "2024-06-01", "2024-07-01");
  SaleQuery q = make_sale_query(c, fixture_term(order), page);
  // No status named when there are none (the clause "0" is no list): the
  // WHERE rendered without one, the conditions (a range of `range`, no
  // subquery, no status kept) still deciding the roads.
  if (statuses.empty()) {
    WhereBuilder where;
    where_eq_text(where, R"(t."shopId")", "S1");
    where_between(where, fmt::format(R"(t."{}")", range), "2024-06-01", "2024-07-01");
    q.where = render_where(where.clauses);
    q.params = where.params;
  }
  return q;
}

// Every status list the line reports read differently: none, the completed
// ones (their own index), one of them, and one beyond them (the covering
// index, which holds every line).
const std::vector<std::vector<std::int64_t>> kStatusLists = {{}, {5, 7}, {5}, {4, 5}};

TEST(GroupedSalesPage, OnePassAnswersWhatTheFormerStatementsAnswer) {
  const std::vector<std::string> orders = {R"("totalMoneyProfit" DESC NULLS FIRST)", R"("totalQuantity" ASC NULLS LAST)",
                                           R"("totalNetAmount" DESC NULLS FIRST)"};
  for (const Variant v : {Variant{"integers", 0, 1}, Variant{"fractions", 0.1, 1}, Variant{"beyond 2^52", 0, 1e13}}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed(db.conn, v.extra, v.scale);
    for (const std::string& order : orders) {
      for (std::int64_t page : {0, 1, 2}) {
        for (const std::vector<std::int64_t>& statuses : kStatusLists) {
          const SaleQuery q = june_lines(statuses, order, page);
          const std::string with = fmt::format("{} {} {} statuses {}", v.name, order, page, Json(statuses).dump());
          auto same = [&](const Result<ReportPage>& got, const ReportPage& want, const std::string& what) {
            ASSERT_TRUE(got) << what << ": " << got.error().text();
            EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what << " " << with;
            EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what << " " << with;
          };
          for (const char* key : {"productId", "employeeId"}) {
            same(query_line_rows(db.conn, q, key, LineSums::SellAndReturn),
                 former_line_page(db.conn, q, line_totals_columns(), key), std::string("lines ") + key);
            same(query_line_rows(db.conn, q, key, LineSums::QuantityOnly),
                 former_line_page(db.conn, q, line_quantity_columns(), key), std::string("quantities ") + key);
          }
        }
      }
    }
  }
}

// Lines of one time are summed in the order the former statements met them
// (rowid), not in the order of the index read (by status, kind, product,
// then quantity, which runs against rowid here), whichever index that is:
// amounts that cancel (+-1e30) around fractions of mixed magnitudes round by
// that order, even in SQLite's compensated sum. Each run of equal times
// spans every product, sales and returns.
TEST(GroupedSalesPage, LinesOfOneTimeSumInTheirFormerOrder) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  ASSERT_TRUE(db.conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 479) )"
      R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "orderStatus", "kindOfOrder", )"
      R"("quantity", "netAmount", "moneyProfit", "time", "changeStatusTime", "createdAt") )"
      R"(SELECT 'l' || i, 'o' || i, 'S1', 'p' || (i % 6), CASE WHEN i % 5 = 0 THEN 7 ELSE 5 END, )"
      R"(CASE WHEN i % 5 = 0 THEN -1 ELSE 1 END, 1000 - i, )"
      R"(CASE i % 8 WHEN 0 THEN 1e30 WHEN 4 THEN -1e30 )"
      R"(ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 1e-3 ELSE 1e5 END) END, )"
      R"(CASE i % 8 WHEN 2 THEN 1e30 WHEN 6 THEN -1e30 )"
      R"(ELSE ((i * 104729) % 997) / 3.0 * (CASE i % 3 WHEN 0 THEN 1e7 ELSE 0.01 END) END, )"
      R"('2024-06-0' || (1 + i % 3) || 'T10:00:00.000Z', '2024-06-1' || (i % 2) || 'T10:00:00.000Z', )"
      R"('2024-06-01T00:00:00.000Z' FROM n)"));
  for (const char* order : {R"("totalNetAmount" DESC NULLS FIRST)", R"("totalMoneyProfit" ASC NULLS LAST)"}) {
    for (const std::string range : {"time", "changeStatusTime"}) {
      for (const std::vector<std::int64_t>& statuses : kStatusLists) {
        const SaleQuery q = june_lines(statuses, order, 0, range);
        const std::string what = fmt::format("{} {} {}", order, range, Json(statuses).dump());
        auto got = query_line_rows(db.conn, q, "productId", LineSums::SellAndReturn);
        ASSERT_TRUE(got);
        const ReportPage want = former_line_page(db.conn, q, line_totals_columns(), "productId");
        EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what;
        EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what;
      }
    }
  }
}

TEST(GroupedSalesPage, NoRowsGiveTheEmptyTotals) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  const SaleQuery q{R"( WHERE (t."shopId" = ?))", {SqlValue{std::string("S1")}}, R"("totalQuantity" ASC NULLS LAST)", 0};
  auto lines = query_line_rows(db.conn, q, "productId", LineSums::SellAndReturn);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->rows.empty());
  EXPECT_EQ(lines->total.value_or(Json()).dump(),
            former_page(db.conn, q, "SellLines", line_totals_columns(), "productId").total.value_or(Json()).dump());
}

// The line page reads the range's lines from a covering index alone, in
// its order; the order page through an index of the shop's orders.
TEST(GroupedSalesPage, StatementsReadThroughTheirIndexes) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn, 0, 1);
  const SaleQuery lines_q{R"( WHERE (t."shopId" = ?) AND (t."orderStatus" IN (?,?)) AND (t."time" >= ? AND t."time" <= ?))",
                          {SqlValue{std::string("S1")}, SqlValue{std::int64_t{5}}, SqlValue{std::int64_t{7}},
                           SqlValue{std::string("2024-06-01")}, SqlValue{std::string("2024-07-01")}},
                          R"("totalMoneyProfit" DESC NULLS FIRST)", 0};
  // In memory: the completed lines per product from their own index, any
  // other lines (or per employee) from the covering one; neither sorts.
  const struct {
    std::vector<std::int64_t> statuses;
    const char* key;
    const char* index;
  } memory_reads[] = {
      {{5, 7}, "productId",
       "USING COVERING INDEX "
       "SellLines_completed_shopId_time_orderStatus_kindOfOrder_productId_quantity_netAmount_moneyProfit_createdAt"},
      {{5, 7}, "employeeId", "USING COVERING INDEX SellLines_shopId_time_orderStatus_kindOfOrder_productId_employeeId"},
      {{4, 5}, "productId", "USING COVERING INDEX SellLines_shopId_time_orderStatus_kindOfOrder_productId_employeeId"},
      {{}, "productId", "USING COVERING INDEX SellLines_shopId_time_orderStatus_kindOfOrder_productId_employeeId"}};
  for (const auto& read : memory_reads) {
    const SaleQuery in_memory_q = june_lines(read.statuses, R"("totalMoneyProfit" DESC NULLS FIRST)", 0);
    const auto memory_sql = traced_statements(
        db.conn, [&] { (void)query_line_rows(db.conn, in_memory_q, read.key, LineSums::SellAndReturn); });
    // The completed lines per product or line employee of June's whole
    // days come from the kept line sums, its two edge days from the lines.
    const bool kept = read.statuses == std::vector<std::int64_t>{5, 7};
    const std::string kept_index = std::string_view(read.key) == "productId"
                                       ? "USING INDEX LocalKeptLineSums_key"
                                       : "USING INDEX LocalKeptEmployeeLineSums_key";
    ASSERT_EQ(memory_sql.size(), kept ? 3u : 1u) << "the lines grouped in memory";
    for (std::size_t i = 0; i < memory_sql.size(); ++i) {
      const std::string memory_plan = query_plan(db.conn, memory_sql[i]);
      EXPECT_NE(memory_plan.find(kept && i == 0 ? kept_index : read.index), std::string::npos)
          << memory_plan;
      EXPECT_EQ(memory_plan.find("TEMP B-TREE"), std::string::npos) << memory_plan;
    }
  }
  // No other statement reads the completed lines' index, not even one that
  // names the same statuses: its read order (and so its sums) stays.
  for (const char* statuses : {"(5, 7)", "(?, ?)"}) {
    const std::string other_plan = query_plan(
        db.conn, fmt::format(R"(SELECT SUM(t."netAmount"), t."productId" FROM "SellLines" t WHERE t."shopId" = ? AND )"
                             R"(t."orderStatus" IN {} AND t."time" >= ? AND t."time" <= ? GROUP BY t."productId")",
                             statuses));
    EXPECT_EQ(other_plan.find("SellLines_completed"), std::string::npos) << other_plan;
  }
  const auto line_sql = traced_statements(db.conn, [&] { (void)query_line_rows(db.conn, lines_q, "productId", LineSums::SellAndReturn); });
  ASSERT_EQ(line_sql.size(), 1u) << "one statement for the page and its totals";
  const std::string line_plan = query_plan(db.conn, line_sql.front());
  EXPECT_NE(line_plan.find("USING COVERING INDEX SellLines_shopId_time_orderStatus_kindOfOrder_productId"),
            std::string::npos)
      << line_plan;

}

// Lines the memory grouping does not take (no range column: a product
// filter's subquery) are grouped by one statement whose window functions
// carry the totals; with fractional sums the former totals statement
// follows. Each searches the range on an index.
TEST(GroupedSalesPage, GroupedStatementsSearchTheirRange) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn, 0.1, 1);
  const SaleQuery q{R"( WHERE (t."shopId" = ?) AND (t."time" >= ? AND t."time" <= ?))",
                    {SqlValue{std::string("S1")}, SqlValue{std::string("2024-06-01")}, SqlValue{std::string("2024-07-01")}},
                    R"("totalQuantity" ASC NULLS LAST)", 0};
  const auto statements =
      traced_statements(db.conn, [&] { (void)query_line_rows(db.conn, q, "productId", LineSums::SellAndReturn); });
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_NE(statements[0].find("OVER ()"), std::string::npos) << statements[0];
  for (const std::string& sql : statements) {
    const std::string plan = query_plan(db.conn, sql);
    EXPECT_NE(plan.find("SEARCH t USING"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN t\n"), std::string::npos) << plan;
  }
}

}  // namespace
