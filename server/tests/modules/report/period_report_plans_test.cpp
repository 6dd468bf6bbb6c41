// The period reports a shop opens at the end of a month or a year (the
// dashboard, the profit report, the shop report and its chart, the cash-book
// report, the stock movements and their charts) read the period's orders,
// vouchers and cash-book entries from covering indexes: a year of sales is a
// pass over the index entries of the range, never over the table's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "http/readers.hpp"
#include "modules/report/activity_request.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/profit_report.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/shop_report.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/time_filters.hpp"
#include "query_plan.hpp"

using namespace mirel;
using namespace mirel::test;

namespace period_report_plans_test {

const std::string kShop = "shop-1";

QueryParams params(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  QueryParams q;
  for (const auto& [k, v] : pairs) {
    q.first.emplace(k, v);
    q.all.emplace_back(k, v);
  }
  return q;
}

// Every statement `work` runs that reads SellOrders, WareHouses or CashBooks
// by their time (the kept-excess sums walk their own leaf index and are
// proven apart).
template <class Work>
std::vector<std::string> ranged_statements(DbConn& conn, Work&& work) {
  std::vector<std::string> out;
  for (std::string& sql : traced_statements(conn, work))
    if (sql.find("\"time\" >= ?") != std::string::npos || sql.find("\"changeStatusTime\" >= ?") != std::string::npos)
      if (sql.find("\"Attrs\"") == std::string::npos) out.push_back(std::move(sql));
  return out;
}

TEST(PeriodReportPlans, ReadTheRangeFromCoveringIndexes) {
  SyncedDb db{Json{{"shopId", kShop}, {"shopName", "S"}}};
  const Session session{.shopId = kShop};
  const auto range = [](std::initializer_list<std::pair<std::string, std::string>> more) {
    QueryParams q = params({{"startTime", "2024-01-01T00:00:00.000Z"}, {"endTime", "2024-12-31T23:59:59.999Z"}});
    for (const auto& [k, v] : more) {
      q.first.emplace(k, v);
      q.all.emplace_back(k, v);
    }
    return q;
  };
  std::vector<std::string> sql;
  const auto catch_all = [&](auto&& work) {
    for (std::string& s : ranged_statements(db.conn, work)) sql.push_back(std::move(s));
  };
  for (const char* time_type : {"time", "changeStatusTime"}) {
    catch_all([&] {
      ASSERT_TRUE(profit_report(db.conn, session, *read_profit_report_query(range({{"timeType", time_type}}))));
    });
    catch_all([&] {
      ASSERT_TRUE(shop_report(db.conn, session, *read_shop_report_query(range({{"timeType", time_type}}))));
    });
    for (const char* actor : {"income", "numberOfOrder", "totalNewCustomer"})
      catch_all([&] {
        ASSERT_TRUE(
            shop_chart(db.conn, session, *read_shop_chart_query(range({{"timeType", time_type}, {"actor", actor}}))));
      });
  }
  catch_all([&] { ASSERT_TRUE(shop_overview(db.conn, session, *read_shop_overview_query(range({})))); });
  // The dashboard reads the catalogue once, for both warnings (on an index
  // of its own: shop_overview_test).
  const auto overview = traced_statements(
      db.conn, [&] { ASSERT_TRUE(shop_overview(db.conn, session, *read_shop_overview_query(range({})))); });
  EXPECT_EQ(std::ranges::count_if(
                overview, [](const std::string& s) { return s.find(R"(FROM "Products")") != std::string::npos; }),
            1);
  catch_all([&] { ASSERT_TRUE(cash_book_report(db.conn, session, *read_time_range(range({})))); });
  catch_all([&] { ASSERT_TRUE(cash_book_chart(db.conn, session, *read_amount_chart_query(range({})))); });
  std::string all;
  for (const std::string& s : sql) all += s + "\n";
  ASSERT_GE(sql.size(), 13u) << all;
  // The passes of the shop report and its three charts over the order
  // status's clock, and they alone, read the report's narrow index
  // (narrow_order_indexes.hpp); a grouped statement in their place keeps to
  // the table's own indexes.
  std::size_t on_report_index = 0;
  for (const std::string& s : sql) {
    const std::string plan = query_plan(db.conn, s);
    if (plan.find(kShopReportIndexName) == std::string::npos) continue;
    ++on_report_index;
    EXPECT_NE(s.find(R"(t."changeStatusTime")"), std::string::npos) << s;
    EXPECT_NE(plan.find("USING COVERING INDEX " + std::string(kShopReportIndexName)), std::string::npos) << plan;
  }
  EXPECT_EQ(on_report_index, 4u);
  const std::string grouped = query_plan(
      db.conn,
      R"(SELECT t."statusOfOrder", SUM(t."netAmount"), COUNT(DISTINCT t."contactId") FROM "SellOrders" t )"
      R"(WHERE t."shopId" = ? AND t."changeStatusTime" BETWEEN ? AND ? GROUP BY t."statusOfOrder")");
  EXPECT_EQ(grouped.find(kShopReportIndexName), std::string::npos) << grouped;
  for (const std::string& s : sql) {
    const std::string plan = query_plan(db.conn, s);
    EXPECT_TRUE(plan.find("USING COVERING INDEX") != std::string::npos ||
                plan.find("USING PRIMARY KEY") != std::string::npos)
        << s << "\n"
        << plan;
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("SCAN ") && !line.starts_with("SEARCH ")) continue;
      // A day-total read: the kept days by their key, the edge days' vouchers on the time index.
      const bool kept = line.starts_with("SEARCH Local") &&
                        line.find("USING PRIMARY KEY (shopId=? AND clock=? AND day>? AND day<?)") != std::string::npos;
      const bool edge = line.starts_with("SEARCH WareHouses USING INDEX WareHouses_shopId_time") &&
                        line.ends_with("(shopId=? AND time>? AND time<?)");
      EXPECT_TRUE(line.starts_with("SCAN (subquery") || kept || edge ||
                  (line.starts_with("SEARCH ") && line.find("USING COVERING INDEX") != std::string::npos))
          << s << "\n"
          << plan;
    }
  }
}


// The activity report reads the lines of the period's orders by order: with
// the shop-led indexes of SellLines (the customer's), a planner left free
// would start from the lines and walk every line of the shop.
TEST(PeriodReportPlans, TheActivityReportReadsItsOrdersLinesByOrder) {
  SyncedDb db{Json{{"shopId", kShop}, {"shopName", "S"}}};
  const Session session{.shopId = kShop};
  auto request = read_activity_request(Json{{"startTime", "2024-06-01T00:00:00.000Z"},
                                            {"endTime", "2024-06-07T23:59:59.999Z"},
                                            {"arrayStatus", Json::array({5, 7})},
                                            {"timeType", "time"},
                                            {"clientGMTOffset", -7}});
  ASSERT_TRUE(request) << request.error().text();
  // Statistics of a shop whose orders each hold many lines and whose
  // customer index looks selective: what drew the lines' read onto it.
  ASSERT_TRUE(db.conn.exec(
      "ANALYZE sqlite_schema; DELETE FROM sqlite_stat1 WHERE tbl = 'SellLines';"
      "INSERT INTO sqlite_stat1 SELECT 'SellLines', name, '300000 3 3 3 3 3 3 3 3 3 3 3 3' FROM sqlite_schema "
      "WHERE type = 'index' AND tbl_name = 'SellLines' AND name LIKE 'SellLines_shopId_contactId%';"
      "INSERT INTO sqlite_stat1 VALUES ('SellLines', 'SellLines_orderId', '300000 3000');"
      "ANALYZE sqlite_schema;"));
  std::vector<std::string> lines;
  for (std::string& sql : traced_statements(db.conn, [&] { (void)activity_report(db.conn, session, *request); }))
    if (sql.find(R"(FROM "SellLines")") != std::string::npos) lines.push_back(std::move(sql));
  ASSERT_EQ(lines.size(), 1u);
  const std::string plan = query_plan(db.conn, lines[0]);
  EXPECT_TRUE(plan.starts_with("SEARCH o USING") && plan.find("(shopId=? AND time>? AND time<?)") != std::string::npos)
      << plan;
  EXPECT_NE(plan.find("SEARCH sl USING INDEX SellLines_orderId (orderId=?)"), std::string::npos) << plan;
}

}  // namespace period_report_plans_test
