// The kept order sums: the table follows every write of the orders (against
// a rebuild from the rows), and the sales per order type and the order
// report's totals read from it are byte for byte the former statements'
// answers, for ranges cut anywhere, both clocks, every order term, ties,
// pages, fractions of mixed magnitudes, a rounding midpoint, and odd values
// (which send the range to the statements).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "completed_orders_query.hpp"
#include "db_fixture.hpp"
#include "query_plan.hpp"
#include "modules/report/kept_order_pages.hpp"
#include "modules/report/kept_order_sums.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/json_rows.hpp"
#include "stored_rows.hpp"

using namespace mirel;
using namespace mirel::test;

// Named: the folder's tests build as one unity file.
namespace kept_order_sums_test {

// 300 orders of shop S1 (and 20 of S2): statuses 5, 7 and 2, kinds 1..3,
// -1 (a return) and null, order types 1, 2, 3 and null; one in seventeen
// without a profit, one in nineteen without a product count; `time` over
// ten days (three orders at each instant), `changeStatusTime` a day and a
// half later, one in eleven without one. `net` is the netAmount of order i
// as SQL over i.
void seed_orders(DbConn& conn, const std::string& net) {
  const std::string sql = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 319) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "statusOfOrder", "kindOfOrder", "orderType", "noProduct", )"
      R"("noQuantity", "netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime") )"
      R"(SELECT 'o' || i, CASE WHEN i >= 300 THEN 'S2' ELSE 'S1' END, CASE i % 6 WHEN 0 THEN 7 WHEN 1 THEN 2 ELSE 5 END, )"
      R"(CASE WHEN i % 9 = 0 THEN NULL WHEN i % 7 = 0 THEN -1 ELSE 1 + i % 3 END, )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE 1 + i % 4 / 2 + i % 5 / 4 END, CASE WHEN i % 19 = 0 THEN NULL ELSE 1 + i % 4 END, )"
      R"(1.0 + i % 3, {0}, ({0}) / 4, CASE WHEN i % 17 = 0 THEN NULL ELSE ({0}) / 8 - 3 END, )"
      R"(strftime('%Y-%m-%dT%H:%M:00.000Z', '2024-06-01', '+' || (i / 3 * 47) || ' minutes'), )"
      R"(CASE WHEN i % 11 = 0 THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:00.000Z', '2024-06-02 12:00', )"
      R"('+' || (i / 3 * 47) || ' minutes') END FROM n)",
      net);
  ASSERT_TRUE(conn.exec(sql)) << net;
}

std::string kept_rows(DbConn& conn) {
  return Json(query_json_rows(conn,
                              R"(SELECT * FROM "LocalKeptOrderSums" ORDER BY "shopId", "clock", "day", )"
                              R"("statusOfOrder", "kindOfOrder", "orderType")",
                              {})
                  .value())
      .dump();
}

std::string rebuilt_rows(DbConn& conn) {
  EXPECT_TRUE(conn.exec(R"(DROP TABLE "LocalKeptOrderSums")"));
  EXPECT_TRUE(sync_kept_order_sums(conn));
  return kept_rows(conn);
}

SaleQuery range_query(std::string_view column, std::string_view start, std::string_view end, std::string order,
                      std::int64_t page, std::string kinds = "") {
  SaleConditions c = shop_conditions("statusOfOrder", {5, 7}, column, std::string(start), std::string(end));
  if (!kinds.empty()) c.kinds = {Json(-1), Json(2)};
  return make_sale_query(std::move(c), fixture_term(order), page);
}

// The former statements of the sales per order type and of the order totals.
ReportPage former_order_type_page(DbConn& conn, const SaleQuery& q) {
  const std::string sums = fmt::format(R"(COUNT(t."orderId") AS "totalOrder", {})", signed_order_totals());
  const std::string rows_sql = fmt::format(
      R"(SELECT {}, t."kindOfOrder" AS "kindOfOrder", t."orderType" AS "orderType" FROM "SellOrders" t{} )"
      R"(GROUP BY t."kindOfOrder", t."orderType" ORDER BY {}{})",
      sums, q.where, q.order, page_limit_clause(q.page));
  const std::string total_sql = fmt::format(
      R"(SELECT {}, COUNT(DISTINCT COALESCE(CAST(t."kindOfOrder" AS TEXT), '~') || '|' || )"
      R"(COALESCE(CAST(t."orderType" AS TEXT), '~')) AS "totalGroupBy" FROM "SellOrders" t{})",
      sums, q.where);
  ReportPage page{query_json_rows(conn, rows_sql, q.params).value(), std::nullopt};
  if (q.page == 0) page.total = query_json_first_row(conn, total_sql, q.params).value();
  return page;
}
Json former_order_totals(DbConn& conn, const SaleQuery& q) {
  return query_json_first_row(
             conn,
             fmt::format(R"(SELECT {} AS "totalProduct", {}, COUNT(t."orderId") AS "totalGroupBy" FROM "SellOrders" t{})",
                         signed_sum("noProduct"), signed_order_totals(), q.where),
             q.params)
      .value();
}

struct Amounts {
  const char* name;
  std::string net;
};
const std::vector<Amounts> kAmounts = {
    {"whole", "1000.0 * (i % 5)"},
    {"fractions of mixed magnitudes", "CASE i % 4 WHEN 0 THEN 0.1 * i WHEN 1 THEN 1234567.891 + i WHEN 2 THEN 0.003 "
                                      "ELSE 98765432.1 / (i + 1) END"},
    {"ties", "500.0"},
    {"a midpoint", "CASE WHEN i % 2 = 0 THEN 549755813888.0 ELSE 0.00030517578125 END"},
};

struct Range {
  const char* name;
  const char* start;
  const char* end;
  bool whole_day;
};
constexpr Range kRanges[] = {
    {"cut mid-day", "2024-06-01T10:17:00.000Z", "2024-06-09T05:00:00.000Z", true},
    {"from midnight", "2024-06-02T00:00:00.000Z", "2024-06-12T00:00:00.000Z", true},
    {"two days", "2024-06-03T12:00:00.000Z", "2024-06-05T11:59:59.999Z", true},
    {"inside one day, mostly", "2024-06-04T01:00:00.000Z", "2024-06-04T20:00:00.000Z", false},
    {"the edge of two days", "2024-06-04T01:00:00.000Z", "2024-06-05T20:00:00.000Z", false},
    {"a local day at +7 over two UTC days", "2024-06-02T17:00:00.000Z", "2024-06-03T16:59:59.999Z", false},
    {"two local days at +7", "2024-06-01T17:00:00.000Z", "2024-06-03T16:59:59.999Z", true},
    {"a local month's end at +7", "2024-05-31T17:00:00.000Z", "2024-06-03T16:59:59.999Z", true},
    {"inside one day, mostly outside", "2024-06-02T09:00:00.000Z", "2024-06-02T14:00:00.000Z", false},
    {"two short edges", "2024-06-02T20:00:00.000Z", "2024-06-03T03:00:00.000Z", false},
};


TEST(KeptOrderSums, FollowEveryWriteOfTheOrders) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, "CASE i % 4 WHEN 0 THEN 0.1 * i WHEN 1 THEN 1234.5 ELSE 77.0 END");
  ASSERT_FALSE(Json::parse(kept_rows(db.conn)).empty());
  const char* writes[] = {
      R"(UPDATE "SellOrders" SET "statusOfOrder" = 7 WHERE rowid % 5 = 0)",
      R"(UPDATE "SellOrders" SET "time" = '2024-07-01T00:00:00.000Z' WHERE rowid % 7 = 0)",
      R"(UPDATE "SellOrders" SET "changeStatusTime" = NULL WHERE rowid % 8 = 0)",
      R"(UPDATE "SellOrders" SET "changeStatusTime" = "time" WHERE rowid % 11 = 0)",
      R"(UPDATE "SellOrders" SET "kindOfOrder" = -1, "orderType" = 3 WHERE rowid % 6 = 1)",
      R"(UPDATE "SellOrders" SET "netAmount" = "netAmount" + 0.25, "moneyPay" = NULL WHERE rowid % 4 = 2)",
      R"(UPDATE "SellOrders" SET "noProduct" = "noProduct" + 1, "noQuantity" = 0.5 WHERE rowid % 3 = 0)",
      R"(UPDATE "SellOrders" SET "netAmount" = 'text' WHERE rowid = 10)",
      R"(UPDATE "SellOrders" SET "moneyProfit" = 1e300, "orderType" = 'x' WHERE rowid = 11)",
      R"(UPDATE "SellOrders" SET "noProduct" = 5000000000, "orderId" = NULL WHERE rowid = 12)",
      R"(UPDATE "SellOrders" SET "shopId" = 'S3' WHERE rowid = 13)",
      R"(UPDATE "SellOrders" SET "time" = '2024-06-03 10:00:00' WHERE rowid = 14)",
      R"(UPDATE "SellOrders" SET "time" = '2024-06-03T10:59:59.999Z' WHERE rowid = 14)",
      R"(UPDATE "SellOrders" SET "netAmount" = "netAmount" WHERE rowid % 2 = 0)",
      R"(DELETE FROM "SellOrders" WHERE rowid % 10 = 3)",
  };
  for (const char* write : writes) {
    ASSERT_TRUE(db.conn.exec(write)) << write;
    const std::string kept = kept_rows(db.conn);
    EXPECT_EQ(kept, rebuilt_rows(db.conn)) << write;
  }
  ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "SellOrders")"));
  EXPECT_EQ(kept_rows(db.conn), "[]");
}

TEST(KeptOrderSums, OrderTypesAndOrderTotalsAnswerWhatTheStatementsAnswer) {
  const std::vector<std::string> orders = {
      R"("totalMoneyProfit" DESC NULLS FIRST)", R"("totalQuantity" ASC NULLS LAST)", R"("totalOrder" DESC NULLS FIRST)",
      R"("totalOrder" ASC NULLS LAST)", R"("totalMoneyRemain" ASC NULLS LAST)", R"("totalNetAmount" DESC NULLS FIRST)"};
  for (const Amounts& amounts : kAmounts) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, amounts.net);
    for (const Range& range : kRanges)
      for (const char* column : {"time", "changeStatusTime"})
        for (const char* kinds : {"", "returns and kind 2"})
          for (const std::string& order : orders)
            for (std::int64_t page : {0, 1}) {
              const SaleQuery q = range_query(column, range.start, range.end, order, page, kinds);
              const std::string what =
                  fmt::format("{}, {}, {} {}, {} page {}", amounts.name, range.name, column, kinds, order, page);
              auto got = query_order_type_rows(db.conn, q);
              ASSERT_TRUE(got) << what << ": " << got.error().text();
              const ReportPage want = former_order_type_page(db.conn, q);
              EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what;
              EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what;
              auto kept = order_type_page_from_kept(db.conn, q);
              ASSERT_TRUE(kept) << what;
              // A range with a whole day reads the kept rows (a midpoint may
              // be left to the statements when the sum is not certain).
              if (std::string(amounts.name) != "a midpoint") {
                EXPECT_EQ(kept->has_value(), range.whole_day) << what;
              }
              if (page != 0) continue;
              SaleQuery by_order = q;
              by_order.order = R"("totalNetAmount" DESC NULLS FIRST)";
              auto totals = query_order_rows(db.conn, by_order);
              ASSERT_TRUE(totals) << what << ": " << totals.error().text();
              EXPECT_EQ(totals->total.value_or(Json()).dump(), former_order_totals(db.conn, q).dump()) << what;
            }
  }
}

// A value the kept sums cannot take, on a whole day or an edge day, sends
// the range to the statements, which answer as before; a sort by the
// customers counted is left to them as well.
TEST(KeptOrderSums, OddValuesAndOtherTermsAreLeftToTheStatements) {
  const char* odd[] = {
      R"(UPDATE "SellOrders" SET "netAmount" = 'text' WHERE "orderId" = 'o190')",
      R"(UPDATE "SellOrders" SET "moneyProfit" = 1e300 WHERE "orderId" = 'o190')",
      R"(UPDATE "SellOrders" SET "noQuantity" = 1e-30 WHERE "orderId" = 'o39')",
      R"(UPDATE "SellOrders" SET "orderType" = 'x' WHERE "orderId" = 'o190')",
      R"(UPDATE "SellOrders" SET "noProduct" = 5000000000 WHERE "orderId" = 'o39')",
      R"(UPDATE "SellOrders" SET "orderId" = NULL WHERE "orderId" = 'o190')",
  };
  for (const char* write : odd) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, "1000.0 * (i % 5) + 0.5");
    ASSERT_TRUE(db.conn.exec(write)) << write;
    const SaleQuery q = range_query("time", "2024-06-01T10:00:00.000Z", "2024-06-09T05:00:00.000Z",
                                    R"("totalNetAmount" DESC NULLS FIRST)", 0);
    auto kept = order_type_page_from_kept(db.conn, q);
    ASSERT_TRUE(kept) << write;
    EXPECT_FALSE(kept->has_value()) << write;
    auto got = query_order_type_rows(db.conn, q);
    ASSERT_TRUE(got) << write;
    const ReportPage want = former_order_type_page(db.conn, q);
    EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << write;
    EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << write;
    auto totals = query_order_rows(db.conn, q);
    ASSERT_TRUE(totals) << write;
    EXPECT_EQ(totals->total.value_or(Json()).dump(), former_order_totals(db.conn, q).dump()) << write;
  }
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, "1000.0");
  SaleQuery q = range_query("time", "2024-06-01T10:00:00.000Z", "2024-06-09T05:00:00.000Z",
                            R"(COUNT(DISTINCT t."contactId") DESC NULLS FIRST)", 0);
  auto kept = order_type_page_from_kept(db.conn, q);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->has_value());
  q.where += R"( AND (t."contactId" = ?))";
  q.params.emplace_back(std::string("c1"));
  q.order = R"("totalOrder" DESC NULLS FIRST)";
  kept = order_type_page_from_kept(db.conn, q);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->has_value());
}

// Orders in an edge day's part outside the range are taken off its kept
// rows: a group found only there vanishes, the others answer as the
// statements; an odd order there (its kept row odd) sends the range to the
// statements.
TEST(KeptOrderSums, OrdersOutsideTheRangeAreTakenOffTheirDay) {
  const char* outside[] = {
      R"(UPDATE "SellOrders" SET "orderType" = 9, "time" = '2024-06-03T20:00:00.000Z' WHERE "orderId" = 'o2')",
      R"(UPDATE "SellOrders" SET "kindOfOrder" = 3, "orderType" = 8, "time" = '2024-06-03T17:00:00.000Z' )"
      R"(WHERE "orderId" = 'o4')",
      R"(UPDATE "SellOrders" SET "netAmount" = 'text', "time" = '2024-06-03T23:00:00.000Z' WHERE "orderId" = 'o5')",
  };
  for (std::size_t w = 0; w < std::size(outside); ++w) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, "CASE i % 4 WHEN 0 THEN 0.1 * i WHEN 1 THEN 1234567.891 + i ELSE 77.0 END");
    for (std::size_t i = 0; i <= w; ++i) ASSERT_TRUE(db.conn.exec(outside[i])) << outside[i];
    for (const char* order : {R"("totalNetAmount" DESC NULLS FIRST)", R"("totalOrder" ASC NULLS LAST)"}) {
      const SaleQuery q = range_query("time", "2024-05-31T17:00:00.000Z", "2024-06-03T16:59:59.999Z", order, 0);
      const std::string what = fmt::format("{} {}", outside[w], order);
      auto kept = order_type_page_from_kept(db.conn, q);
      ASSERT_TRUE(kept) << what;
      EXPECT_EQ(kept->has_value(), w < 2) << what;
      auto got = query_order_type_rows(db.conn, q);
      ASSERT_TRUE(got) << what;
      const ReportPage want = former_order_type_page(db.conn, q);
      EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what;
      EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what;
      EXPECT_EQ(Json(got->rows).dump().find("\"orderType\":9"), std::string::npos) << what;
      SaleQuery by_order = q;
      by_order.order = R"("totalNetAmount" DESC NULLS FIRST)";
      auto totals = query_order_rows(db.conn, by_order);
      ASSERT_TRUE(totals) << what << ": " << totals.error().text();
      EXPECT_EQ(totals->total.value_or(Json()).dump(), former_order_totals(db.conn, q).dump()) << what;
    }
  }
}

// The build fills the table in code with the rows, rowids and storage
// types its fill statement writes, reading the orders alone: over the
// orders of two shops with values the sums do not carry, a product count
// past its limit, an order without an id and clocks that are no canonical
// time; an order whose key the statement groups by its type (a status or
// an order type of another type) hands the fill to the statement.
TEST(KeptOrderSums, TheFillInCodeWritesTheRowsOfTheFillStatement) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"(UPDATE "SellOrders" SET "netAmount" = 'text', "moneyProfit" = 1e300 WHERE "orderId" = 'o190';)"
       R"(UPDATE "SellOrders" SET "noQuantity" = 1e-30, "noProduct" = 5000000000 WHERE "orderId" = 'o39';)"
       R"(UPDATE "SellOrders" SET "orderId" = NULL WHERE "orderId" = 'o191';)"
       R"(UPDATE "SellOrders" SET "time" = 'yesterday', "changeStatusTime" = 7 WHERE "orderId" = 'o192';)"
       R"(UPDATE "SellOrders" SET "time" = '2024-06-03T01:02:03Z' WHERE "orderId" = 'o193')",
       true},
      {R"(UPDATE "SellOrders" SET "orderType" = 'x' WHERE "orderId" = 'o190')", false},
      {R"(UPDATE "SellOrders" SET "statusOfOrder" = 5.5 WHERE "orderId" = 'o190')", false},
  };
  for (const auto& [write, in_code] : cases) {
    SCOPED_TRACE(write);
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, "1000.0 * (i % 5) + 0.1 * i");
    ASSERT_TRUE(db.conn.exec(write));
    const TwoFills f = fill_both_ways(db.conn, "LocalKeptOrderSums", fill_kept_order_sums, "CROSS JOIN (SELECT 0 k");
    EXPECT_EQ(f.rows[0], f.rows[1]);
    EXPECT_GT(f.rows[1].size(), 0u);
    EXPECT_TRUE(f.by_statement[0]);
    EXPECT_EQ(f.by_statement[1], !in_code);
  }
}

TEST(KeptOrderSums, NoOrdersGiveTheStatementsEmptyTotals) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  const SaleQuery q = range_query("time", "2024-06-01T10:00:00.000Z", "2024-06-09T05:00:00.000Z",
                                  R"("totalNetAmount" DESC NULLS FIRST)", 0);
  auto got = query_order_type_rows(db.conn, q);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->rows.empty());
  EXPECT_EQ(got->total.value_or(Json()).dump(), former_order_type_page(db.conn, q).total.value_or(Json()).dump());
  auto totals = query_order_rows(db.conn, q);
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->total.value_or(Json()).dump(), former_order_totals(db.conn, q).dump());
}

// The time buckets of a zone of whole hours read the kept rows (a bucket is
// its rows' day and hour's); other zones, another clock than the range's or
// a time that is no canonical text leave them to the statements. Either way
// the answer is the statements'.
TEST(KeptOrderSums, TimeBucketsAnswerWhatTheStatementsAnswer) {
  struct Zone {
    double offset;
    bool kept;
  };
  constexpr Zone kZones[] = {{-7, true}, {0, true}, {5, true}, {-5.5, false}, {9.75, false}};
  for (const char* net : {"1000.0 * (i % 5)", "CASE i % 3 WHEN 0 THEN 0.1 * i ELSE 98765432.1 / (i + 1) END"}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_orders(db.conn, net);
    for (const char* column : {"time", "changeStatusTime"})
      for (const char* actor : {"hour", "weekday", "monthday", "date", "month"})
        for (const Zone zone : kZones)
          for (const char* sort_by : {"timeNormal", "totalOrder", "totalMoneyProfit"})
            for (const char* sort_type : {"ASC", "DESC"})
              for (std::int64_t page : {0, 1}) {
                const SaleConditions conditions = shop_conditions("statusOfOrder", {5, 7}, column,
                                                                  "2024-06-01T10:17:00.000Z", "2024-06-09T05:00:00.000Z");
                const WhereBuilder where = sale_where(conditions);
                const Json filter = {{"timeType", column}};
                const std::string what =
                    fmt::format("{} {} {} {} {} {} page {}", net, column, actor, zone.offset, sort_by, sort_type, page);
                Result<ReportPage> got = ReportPage{};
                const auto sql = traced_statements(db.conn, [&] {
                  got = query_time_actor_rows(db.conn, conditions, actor, filter, sort_by, sort_type, page, zone.offset);
                });
                ASSERT_TRUE(got) << what << ": " << got.error().text();
                const std::string interval = std::string(actor) == "date" ? "day" : actor;
                const auto want = query_time_bucket_sales(
                    db.conn, where, bucket_sql_expr(fmt::format(R"(t."{}")", column), interval, zone.offset), sort_by,
                    sort_type, page, interval, zone.offset);
                ASSERT_TRUE(want) << what;
                EXPECT_EQ(Json(got->rows).dump(), Json(want->rows).dump()) << what;
                EXPECT_EQ(got->total.value_or(Json()).dump(), want->total.value_or(Json()).dump()) << what;
                const bool kept = std::ranges::any_of(
                    sql, [](const std::string& s) { return s.find("LocalKeptOrderSums") != s.npos; });
                if (zone.kept) {
                  EXPECT_TRUE(kept) << what;
                }
              }
  }
  // A range of the other clock than the buckets', and a time that is no
  // canonical text on a whole day, go to the statements.
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_orders(db.conn, "1000.0 * (i % 5)");
  const SaleConditions conditions = shop_conditions("statusOfOrder", {5, 7}, "changeStatusTime",
                                                    "2024-06-01T10:17:00.000Z", "2024-06-09T05:00:00.000Z");
  const WhereBuilder where = sale_where(conditions);
  const SaleQuery q = make_sale_query(conditions, fixture_term(R"("totalOrder" DESC NULLS FIRST)"), 0);
  auto other_clock = time_bucket_page_from_kept(db.conn, q, {"time", "hour", -7});
  ASSERT_TRUE(other_clock);
  EXPECT_FALSE(other_clock->has_value());
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellOrders" SET "changeStatusTime" = '2024-06-05 10:00:00' WHERE "orderId" = 'o190')"));
  auto odd_time = time_bucket_page_from_kept(db.conn, q, {"changeStatusTime", "hour", -7});
  ASSERT_TRUE(odd_time);
  EXPECT_FALSE(odd_time->has_value());
  auto got = query_time_actor_rows(db.conn, conditions, "hour", Json{{"timeType", "changeStatusTime"}}, "totalOrder", "DESC",
                                   0, -7);
  ASSERT_TRUE(got);
  const auto want = query_time_bucket_sales(db.conn, where, bucket_sql_expr(R"(t."changeStatusTime")", "hour", -7),
                                            "totalOrder", "DESC", 0, "hour", -7);
  ASSERT_TRUE(want);
  EXPECT_EQ(Json(got->rows).dump(), Json(want->rows).dump());
  EXPECT_EQ(got->total.value_or(Json()).dump(), want->total.value_or(Json()).dump());
}

}  // namespace kept_order_sums_test
