// GET /notify/report/shop and /notify/report/shopDataChartV39 through HTTP:
// the rows per status and visit kind, the status lists (defaults, the
// filter's, restricted per measure), the chart's measures per bucket with
// returns taking from income, and the refusals; in process, the rows and
// every measure's buckets folded in memory against the grouped statements,
// to the last bit, and the values that send them to the statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/shop_report.hpp"
#include "modules/report/time_filters.hpp"
#include "query_params.hpp"
#include "query_plan.hpp"
#include "sales_reports_fixture.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kShop = "/notify/report/shop?timeType=time";
const std::string kChart = "/notify/report/shopDataChartV39?timeType=time&clientGMTOffset=0&interval=day"
                           "&startTime=2024-05-01T00%3A00%3A00.000Z&endTime=2024-05-07T23%3A59%3A59.999Z";

std::string with_statuses(const std::string& array) { return "&filter=%7B%22arrayStatus%22%3A" + array + "%7D"; }

// The sum of `key` over the rows of `status`.
double status_sum(const TJson& rows, int status, const char* key) {
  double sum = 0;
  for (const TJson& row : rows)
    if (row["statusOfOrder"] == status) sum += row[key].get<double>();
  return sum;
}

TEST(ShopReport, RowsPerStatusAndVisit) {
  SalesShop shop;
  shop.seed_order({{"statusOfOrder", 3}, {"time", kLanSaleTime}, {"netAmount", 70}, {"moneyPay", 20}, {"turnVisit", 3}});
  const TJson rows = shop.report(kShop)["data"];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(SalesShop::keys(rows[0]), (Texts{"statusOfOrder", "totalNetAmount", "totalMoneyPay", "totalOrder",
                                             "totalCustomer", "normalizeTurnVisit"}));
  // Amounts as stored: the return is not signed here.
  EXPECT_EQ(status_sum(rows, 5, "totalNetAmount"), 50000);
  EXPECT_EQ(status_sum(rows, 5, "totalOrder"), 2);
  EXPECT_EQ(status_sum(rows, 7, "totalNetAmount"), 20000);
  EXPECT_EQ(status_sum(rows, 3, "totalOrder"), 0);  // not among 5, 4, 6, 7

  // Any status may be asked for; a repeat visit is kind 2.
  EXPECT_EQ(shop.report(kShop + with_statuses("%5B3%5D"))["data"].dump(),
            R"([{"statusOfOrder":3,"totalNetAmount":70,"totalMoneyPay":20,"totalOrder":1,"totalCustomer":0,"normalizeTurnVisit":2}])");
  EXPECT_EQ(shop.report(kShop + with_statuses("%5B%22a%22%5D"))["data"], TJson::array());
  EXPECT_EQ(shop.report(kShop + with_statuses("%5B%5D"))["data"], rows);
  EXPECT_EQ(shop.report(kShop + "&endTime=2024-05-06T23%3A59%3A59.999Z")["data"].size(), 1u);  // Lan's sale alone

  for (const char* path : {"/notify/report/shop?timeType=abc", "/notify/report/shop?startTime=x"})
    EXPECT_EQ(shop.get(path), refusal(kInvalidDataMessage)) << path;
}

TEST(ShopReport, ChartMeasuresPerBucket) {
  SalesShop shop;
  shop.seed_order({{"statusOfOrder", 5}, {"time", kLanSaleTime}, {"contactId", shop.lan}, {"turnVisit", 2}});
  shop.seed_order({{"statusOfOrder", 6}, {"time", kSaleTime}});
  auto chart = [&](const std::string& query) { return shop.report(kChart + query)["data"]; };
  // The return takes from the income of its day.
  EXPECT_EQ(chart("&actor=income").dump(),
            R"([{"timeNormal":"2024-05-06T00:00:00.000Z","income":20000},{"timeNormal":"2024-05-07T00:00:00.000Z","income":10000}])");
  EXPECT_EQ(SalesShop::column(chart("&actor=income" + with_statuses("%5B57%5D")), "income"), (Texts{"20000", "10000"}));
  EXPECT_EQ(SalesShop::column(chart("&actor=numberOfOrder"), "numberOfOrder"), (Texts{"2", "1"}));
  EXPECT_EQ(chart("&actor=numberOfOrder" + with_statuses("%5B3%5D")), TJson::array());
  EXPECT_EQ(SalesShop::column(chart("&actor=numberOfOrder" + with_statuses("%5B%225%22%2C%22x%22%2C4.9%5D")),
                              "numberOfOrder"),
            (Texts{"2", "1"}));
  EXPECT_EQ(SalesShop::column(chart("&actor=totalCustomer"), "totalCustomer"), (Texts{"1", "1"}));
  EXPECT_EQ(SalesShop::column(chart("&actor=numberOfCancelOrder"), "numberOfCancelOrder"), (Texts{"1"}));
  // New customers: only orders of a first visit count.
  const std::string may3 = "2024-05-03T02:00:00.000Z";
  shop.seed_order({{"statusOfOrder", 5}, {"time", may3}, {"contactId", "first"}, {"turnVisit", 1}});
  shop.seed_order({{"statusOfOrder", 5}, {"time", may3}, {"contactId", "again"}, {"turnVisit", 2}});
  EXPECT_EQ(chart("&actor=totalNewCustomer")[0].dump(), R"({"timeNormal":"2024-05-03T00:00:00.000Z","totalNewCustomer":1})");
  EXPECT_EQ(chart("&actor=totalCustomer")[0].dump(), R"({"timeNormal":"2024-05-03T00:00:00.000Z","totalCustomer":2})");

  EXPECT_EQ(chart(""), TJson::array());
  EXPECT_EQ(chart("&actor="), TJson::array());
  // Over a year the buckets are months, here at UTC+7: the five completed orders.
  EXPECT_EQ(shop.report("/notify/report/shopDataChartV39?timeType=time&clientGMTOffset=-7&actor=numberOfOrder"
                        "&startTime=2024-01-01T00%3A00%3A00.000Z&endTime=2024-12-31T00%3A00%3A00.000Z")["data"]
                .dump(),
            R"([{"timeNormal":"2024-04-30T17:00:00.000Z","numberOfOrder":5}])");

  EXPECT_EQ(shop.get(kChart + "&actor=income2"), refusal(kInvalidDataMessage));
  EXPECT_EQ(shop.get("/notify/report/shopDataChartV39?timeType=x&clientGMTOffset=0&actor=income"),
            refusal(kInvalidDataMessage));
  EXPECT_EQ(shop.get("/notify/report/shopDataChartV39?actor=income"),
            TJson({{"error", "validate"}, {"ms", kInvalidDataMessage}}));
}

}  // namespace

// The grouped statements the report and its chart ran before their rows
// were folded in memory.
namespace shop_report_folds_test {

const std::string kFoldShop = "S1";
constexpr const char* kStart = "2024-03-01T00:00:00.000Z";
constexpr const char* kEnd = "2024-03-31T23:59:59.999Z";

std::string former_report(DbConn& conn, const char* clock) {
  const std::string sql = std::string(
      R"(SELECT t."statusOfOrder" AS "statusOfOrder", SUM(t."netAmount") AS "totalNetAmount", )"
      R"(SUM(t."moneyPay") AS "totalMoneyPay", COUNT(t."orderId") AS "totalOrder", )"
      R"(COUNT(DISTINCT t."contactId") AS "totalCustomer", )"
      R"(CASE WHEN t."turnVisit" > 1 THEN 2 ELSE 1 END AS "normalizeTurnVisit" FROM "SellOrders" t )"
      R"(WHERE t."shopId" = ? AND t.")") + clock + R"(" >= ? AND t.")" + clock +
      R"(" <= ? AND t."statusOfOrder" IN (5, 4, 6, 7) GROUP BY t."statusOfOrder", "normalizeTurnVisit")";
  return Json(query_json_rows(conn, sql, {kFoldShop, std::string(kStart), std::string(kEnd)}).value()).dump();
}

std::string former_chart(DbConn& conn, const ShopChartQuery& q) {
  const struct {
    const char* word;
    const char* value;
  } values[] = {{"income", R"(SUM(t."netAmount" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)))"},
                {"numberOfOrder", R"(COUNT(t."orderId"))"},
                {"totalCustomer", R"(COUNT(DISTINCT t."contactId"))"},
                {"totalNewCustomer", R"(COUNT(DISTINCT t."contactId"))"},
                {"numberOfCancelOrder", R"(COUNT(t."orderId"))"}};
  std::string value;
  for (const auto& v : values)
    if (q.measure == v.word) value = v.value;
  std::string statuses;
  for (std::int64_t s : q.statuses) statuses += (statuses.empty() ? "" : ", ") + std::to_string(s);
  const std::string sql = "SELECT " + bucket_sql_expr(R"(t."time")", q.interval, q.client_gmt_offset) +
                          R"( AS "timeNormal", )" + value + R"( AS ")" + q.measure +
                          R"(" FROM "SellOrders" t WHERE t."shopId" = ? AND t."statusOfOrder" IN ()" + statuses +
                          R"() AND t.")" + q.time_column + R"(" >= ? AND t.")" + q.time_column + R"(" <= ?)" +
                          (q.measure == "totalNewCustomer" ? R"( AND t."turnVisit" = 1)" : "") +
                          R"( GROUP BY "timeNormal" ORDER BY "timeNormal" ASC NULLS LAST)";
  std::vector<Json> rows =
      query_json_rows(conn, sql, {kFoldShop, q.range.start, q.range.end}).value();
  normalize_time_buckets(rows, q.interval, q.client_gmt_offset);
  return Json(rows).dump();
}

// 900 orders of S1 (and some of S2) over March and the days around it:
// statuses 4 to 7, visit counts null, 0, 1, 2 and 3.5, amounts of mixed
// magnitudes and signs (some null), customers repeated or none, a few
// orders without id, sales and returns, and times that are no time (their
// bucket is null).
void seed_orders(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "statusOfOrder", "kindOfOrder", "turnVisit", "netAmount", )"
      R"("moneyPay", "contactId", "time", "changeStatusTime") )"
      R"(SELECT CASE WHEN i % 37 = 0 THEN NULL ELSE 'o' || i END, CASE WHEN i % 29 = 0 THEN 'S2' ELSE 'S1' END, )"
      R"(4 + i % 4, CASE i % 5 WHEN 0 THEN -1 WHEN 1 THEN NULL ELSE 1 END, )"
      R"(CASE i % 6 WHEN 0 THEN NULL WHEN 1 THEN 0 WHEN 2 THEN 1 WHEN 3 THEN 3.5 ELSE 2 END, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN )"
      R"(1e-2 WHEN 2 THEN 1e6 ELSE -3e3 END) END, )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE ((i * 104729) % 997) / 3.0 END, )"
      R"(CASE WHEN i % 7 = 0 THEN NULL ELSE 'c' || (i % 41) END, )"
      R"(CASE WHEN i % 97 = 0 THEN '2024-03-15 nonsense' ELSE '2024-03-' || printf('%02d', 1 + i % 30) || 'T' || )"
      R"(printf('%02d', (i * 5) % 24) || ':' || printf('%02d', i % 60) || ':00.000Z' END, )"
      R"('2024-0' || (2 + i % 3) || '-' || printf('%02d', 1 + i % 28) || 'T10:00:00.000Z' FROM n)"));
}

TEST(ShopReportFolds, RowsAndBucketsAreTheGroupedStatements) {
  SyncedDb db(Json{{"shopId", kFoldShop}, {"shopName", "Shop"}});
  seed_orders(db.conn);
  const Session session{.shopId = kFoldShop};
  // With the fixture's orders without id, then with every order keyed: the
  // passes over the order status's clock then read the report's narrow
  // index (narrow_order_indexes.hpp).
  for (const bool keyed : {false, true})
  for (const char* clock : {"time", "changeStatusTime"}) {
    SCOPED_TRACE(std::string(clock) + (keyed ? ", every order keyed" : ", some orders without id"));
    if (keyed) {
      ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellOrders" SET "orderId" = 'k' || rowid WHERE "orderId" IS NULL)"));
    }
    const QueryParams params = query_of({{"timeType", clock}, {"startTime", kStart}, {"endTime", kEnd}});
    std::string got;
    const auto statements = traced_statements(db.conn, [&] {
      got = shop_report(db.conn, session, read_shop_report_query(params).value()).value()["data"].dump();
    });
    EXPECT_EQ(got, former_report(db.conn, clock));
    // Over the order status's clock, the seek for an order without its
    // orderId, then the pass (on the report's narrow index when none is).
    const bool status_clock = std::string_view(clock) == "changeStatusTime", narrow = status_clock && keyed;
    ASSERT_EQ(statements.size(), status_clock ? 2u : 1u);
    const std::string& pass = statements.back();
    EXPECT_EQ(pass.find("GROUP BY"), std::string::npos) << pass;
    const std::string plan = query_plan(db.conn, pass);
    EXPECT_NE(plan.find(narrow ? "USING COVERING INDEX " + std::string(kShopReportIndexName)
                               : std::string("USING COVERING INDEX")),
              std::string::npos)
        << pass << "\n" << plan;
    // The buckets by the hours met, in a zone of whole hours, while every
    // time of the range is canonical (the second range leaves out the
    // times that are no time, which sort before the 16th's); else by
    // SQLite's bucket of each order, as in a zone of half hours.
    for (const char* start : {kStart, "2024-03-16T00:00:00.000Z"})
      for (const char* offset : {"-7", "-5.5"})
        for (const char* actor :
             {"income", "numberOfOrder", "totalCustomer", "totalNewCustomer", "numberOfCancelOrder"})
          for (const char* interval : {"day", "hour", "month", "weekday"}) {
            SCOPED_TRACE(std::string(actor) + " by " + interval + " from " + start + " at " + offset);
            const ShopChartQuery q =
                read_shop_chart_query(query_of({{"timeType", clock}, {"startTime", start}, {"endTime", kEnd},
                                                {"actor", actor}, {"interval", interval}, {"clientGMTOffset", offset}}))
                    .value();
            const auto chart = traced_statements(
                db.conn, [&] { got = shop_chart(db.conn, session, q).value()["data"].dump(); });
            EXPECT_EQ(got, former_chart(db.conn, q));
            std::size_t passes = 0;
            for (const std::string& sql : chart) {
              EXPECT_EQ(sql.find("GROUP BY"), std::string::npos) << sql;
              passes += sql.find(R"(FROM "SellOrders" t)") != std::string::npos;
            }
            const bool by_hours = std::string_view(clock) == "time" && start != kStart && std::string_view(offset) == "-7";
            // A time that is no time among the orders sends the hours' pass to
            // the second one (the fixture's are in the first range, unless a
            // measure's statuses or visit filter leave them out).
            if (by_hours || std::string_view(offset) != "-7") EXPECT_EQ(passes, 1u);
            else EXPECT_LE(passes, 2u);
          }
  }
  // An amount the exact sums do not take, a status or a visit count that is
  // no number, a customer that is a blob: the statements answer.
  const char* odd[] = {R"('odd', 'S1', 5, 1, 1, 'abc', 1, 'c1')", R"('odd', 'S1', 5, 1, 1, 1e-9, 1, 'c1')",
                       R"('odd', 'S1', 5, 1, 'x', 1, 1, 'c1')", R"('odd', 'S1', 5, 1, 1, 1, 1, X'01')"};
  const ShopChartQuery income =
      read_shop_chart_query(query_of({{"timeType", "time"}, {"startTime", kStart}, {"endTime", kEnd},
                                      {"actor", "income"}, {"interval", "day"}, {"clientGMTOffset", "-7"}}))
          .value();
  const ShopChartQuery customers =
      read_shop_chart_query(query_of({{"timeType", "time"}, {"startTime", kStart}, {"endTime", kEnd},
                                      {"actor", "totalCustomer"}, {"interval", "day"}, {"clientGMTOffset", "-7"}}))
          .value();
  const QueryParams params = query_of({{"timeType", "time"}, {"startTime", kStart}, {"endTime", kEnd}});
  for (const char* row : odd) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(db.conn.exec(std::string(R"(INSERT INTO "SellOrders" ("orderId", "shopId", "statusOfOrder", )"
                                         R"("kindOfOrder", "turnVisit", "netAmount", "moneyPay", "contactId", "time") )"
                                         R"(VALUES ()") +
                             row + ", '2024-03-10T10:00:00.000Z')"));
    EXPECT_EQ(shop_report(db.conn, session, read_shop_report_query(params).value()).value()["data"].dump(),
              former_report(db.conn, "time"));
    EXPECT_EQ(shop_chart(db.conn, session, income).value()["data"].dump(), former_chart(db.conn, income));
    EXPECT_EQ(shop_chart(db.conn, session, customers).value()["data"].dump(), former_chart(db.conn, customers));
    ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "SellOrders" WHERE "orderId" = 'odd')"));
  }
  // An order without its orderId, which the narrow index's pass would
  // count: the report and the order count over the order status's clock
  // leave the index and answer as the statements do.
  ASSERT_TRUE(db.conn.exec(R"(INSERT INTO "SellOrders" ("orderId", "shopId", "statusOfOrder", "kindOfOrder", )"
                           R"("turnVisit", "netAmount", "moneyPay", "contactId", "time", "changeStatusTime") VALUES )"
                           R"((NULL, 'S1', 5, 1, 1, 10.0, 10.0, 'c1', '2024-03-10T10:00:00.000Z', )"
                           R"('2024-03-10T10:00:00.000Z'))"));
  const QueryParams status_clock = query_of({{"timeType", "changeStatusTime"}, {"startTime", kStart}, {"endTime", kEnd}});
  EXPECT_EQ(shop_report(db.conn, session, read_shop_report_query(status_clock).value()).value()["data"].dump(),
            former_report(db.conn, "changeStatusTime"));
  const ShopChartQuery orders =
      read_shop_chart_query(query_of({{"timeType", "changeStatusTime"}, {"startTime", kStart}, {"endTime", kEnd},
                                      {"actor", "numberOfOrder"}, {"interval", "day"}, {"clientGMTOffset", "-7"}}))
          .value();
  EXPECT_EQ(shop_chart(db.conn, session, orders).value()["data"].dump(), former_chart(db.conn, orders));
  // A status list that names no status (a constant false term, with which
  // no plan reads a named partial index): no orders, no error.
  const QueryParams no_status = query_of({{"timeType", "changeStatusTime"}, {"startTime", kStart}, {"endTime", kEnd},
                                          {"filter", R"({"arrayStatus": ["x"]})"}});
  EXPECT_EQ(shop_report(db.conn, session, read_shop_report_query(no_status).value()).value()["data"].dump(), "[]");
}

}  // namespace shop_report_folds_test
