// GET /notify/report/saleProfit/{actor} through HTTP on a shop of two sales
// and a return made through the order routes: each actor's rows, records and
// totals in key order (returns negative), the default filter against a
// given one, later pages, "validate", and the mended sorts and counts (order
// kinds by their customers and counted over the whole report, time buckets
// by their summed profit).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sales_reports_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kSaleProfit = "/notify/report/saleProfit/";
const Texts kLineSums = {"totalSellQuantity", "totalReturnQuantity", "totalSellNetAmount", "totalReturnNetAmount",
                         "totalQuantity",     "totalNetAmount",      "maxCreatedAt",       "totalMoneyProfit"};

TEST(SaleProfitReport, EachActorsRowsAndTotals) {
  SalesShop shop;
  // Days sorted by their profit: 6 May (14,000) before 7 May (18,000 - 12,000).
  const TJson days = shop.report(kSaleProfit + "date?clientGMTOffset=0");
  EXPECT_EQ(SalesShop::keys(days), (Texts{"error", "result", "array", "total"}));
  EXPECT_EQ(SalesShop::column(days["result"], "timeNormal"),
            (Texts{R"("2024-05-06T00:00:00.000Z")", R"("2024-05-07T00:00:00.000Z")"}));
  EXPECT_EQ(SalesShop::column(days["result"], "totalMoneyProfit"), (Texts{"14000", "6000"}));
  EXPECT_EQ(SalesShop::keys(days["total"]), joined({{"totalProduct"}, kFiveSums, {"totalGroupBy", "totalOrder"}}));
  // Without an offset the buckets are local days at UTC+7.
  EXPECT_EQ(shop.report(kSaleProfit + "month")["result"][0]["timeNormal"], "2024-04-30T17:00:00.000Z");

  const TJson orders = shop.report(kSaleProfit + "order");
  EXPECT_EQ(SalesShop::keys(orders), (Texts{"error", "result", "array", "total"}));
  // By each order's own stored profit, not signed: the return's 12,000 sits between.
  EXPECT_EQ(SalesShop::column(orders["result"], "totalMoneyProfit"), (Texts{"18000", "14000", "-12000"}));
  EXPECT_EQ(orders["total"]["totalGroupBy"], 3);
  EXPECT_EQ(orders["total"]["totalNetAmount"], 30000);

  const TJson customers = shop.report(kSaleProfit + "customer");
  EXPECT_EQ(SalesShop::keys(customers["result"][0]), joined({{"totalOrder"}, kFiveSums, {"maxCreatedAt", "contactId"}}));
  EXPECT_EQ(SalesShop::column(customers["result"], "totalMoneyProfit"), (Texts{"14000", "6000"}));
  EXPECT_EQ(SalesShop::column(customers["array"], "fullName"), (Texts{R"("Lan")", R"("Chị Mai")"}));

  const TJson people = shop.report(kSaleProfit + "employee");
  EXPECT_EQ(people["array"][0]["nameUserInShop"], "Chủ Shop");

  const TJson products = shop.report(kSaleProfit + "product");
  EXPECT_EQ(SalesShop::keys(products["result"][0]), joined({kLineSums, {"productId"}}));
  EXPECT_EQ(SalesShop::column(products["result"], "totalReturnNetAmount"), (Texts{"20000", "0"}));
  EXPECT_EQ(SalesShop::column(products["array"], "productName"), (Texts{R"("Trà")", R"("Bánh")"}));
  EXPECT_EQ(SalesShop::keys(products["total"]), joined({kLineSums, {"totalGroupBy"}}));
  const TJson line_people = shop.report(kSaleProfit + "lineEmployee");
  EXPECT_EQ(SalesShop::keys(line_people["result"][0]), joined({kLineSums, {"employeeId"}}));

  const TJson categories = shop.report(kSaleProfit + "category?sortBy=totalNetAmount");
  EXPECT_EQ(SalesShop::keys(categories), (Texts{"error", "result", "total"}));
  EXPECT_EQ(SalesShop::column(categories["result"], "categoryId"), (Texts{R"("drinks")", "null"}));
  EXPECT_EQ(SalesShop::column(categories["result"], "totalNetAmount"), (Texts{"20000", "10000"}));
  EXPECT_EQ(categories["result"][0]["productId"], shop.tea);
  EXPECT_EQ(SalesShop::keys(categories["total"]), (Texts{"totalSellQuantity", "totalReturnQuantity", "totalSellNetAmount",
                                                        "totalReturnNetAmount", "totalQuantity", "totalNetAmount",
                                                        "totalMoneyProfit", "totalGroupBy"}));
  EXPECT_EQ(categories["total"]["totalNetAmount"], 30000);
  EXPECT_EQ(categories["total"]["totalGroupBy"], 2);

  const TJson groups = shop.report(kSaleProfit + "groupContact");
  EXPECT_EQ(SalesShop::keys(groups), (Texts{"error", "result", "total"}));
  EXPECT_EQ(SalesShop::keys(groups["total"]), joined({{"totalCustomer", "totalOrder"}, kFiveSums, {"totalGroupBy"}}));
  // Every group of the shop's contacts counts, with sales or without.
  const TJson before = groups["total"]["totalGroupBy"];
  shop.create_contact({{"fullName", "Hà"}, {"groupId", 9}});
  EXPECT_EQ(shop.report(kSaleProfit + "groupContact")["total"]["totalGroupBy"], before.get<std::int64_t>() + 1);
}

TEST(SaleProfitReport, OrderKindsSortByCustomersAndCountEveryPair) {
  SalesShop shop;
  const TJson kinds = shop.report(kSaleProfit + "orderType?sortBy=totalCustomer");
  EXPECT_EQ(SalesShop::keys(kinds), (Texts{"error", "result", "total"}));
  EXPECT_EQ(SalesShop::keys(kinds["result"][0]), joined({{"totalOrder"}, kFiveSums, {"kindOfOrder", "orderType"}}));
  // The sales have two customers, the return one.
  EXPECT_EQ(SalesShop::column(kinds["result"], "kindOfOrder"), (Texts{"1", "-1"}));
  EXPECT_EQ(SalesShop::column(shop.report(kSaleProfit + "orderType?sortBy=totalCustomer&sortType=ASC")["result"],
                              "kindOfOrder"),
            (Texts{"-1", "1"}));

  // 22 pairs in all: the first page holds 20, the count all of them.
  for (int type = 100; type < 120; ++type)
    shop.seed_order({{"statusOfOrder", 5}, {"orderType", type}, {"time", kLanSaleTime}, {"netAmount", type}});
  const TJson many = shop.report(kSaleProfit + "orderType");
  EXPECT_EQ(many["result"].size(), 20u);
  EXPECT_EQ(many["total"]["totalGroupBy"], 22);
  EXPECT_EQ(many["total"]["totalOrder"], 23);
}

TEST(SaleProfitReport, FiltersPagesAndRefusals) {
  SalesShop shop;
  auto nets = [&](const std::string& query) {
    return SalesShop::column(shop.report(kSaleProfit + "order" + query)["result"], "totalNetAmount");
  };
  // The default filter: statuses 5 and 7 whatever the word; a given filter
  // replaces it whole, so the word applies.
  EXPECT_EQ(nets("?status=received"), (Texts{"30000", "20000", "-20000"}));
  EXPECT_EQ(nets("?status=received&filter=%7B%7D"), (Texts{"30000", "20000"}));
  EXPECT_EQ(nets("?filter=%7B%22arrayStatus%22%3A%5B%5D%7D"), Texts{});
  EXPECT_EQ(nets("?filter=%7B%22arrayStatus%22%3A%5B%225%22%2C7.9%2Ctrue%5D%7D"), (Texts{"30000", "20000", "-20000"}));
  EXPECT_EQ(nets("?filter=%7B%22contactId%22%3A%22" + shop.lan + "%22%7D"), (Texts{"20000"}));
  EXPECT_EQ(nets("?endTime=2024-05-06T23%3A59%3A59.999Z"), (Texts{"20000"}));

  const TJson second = shop.report(kSaleProfit + "customer?page=2");
  EXPECT_EQ(second["result"], TJson::array());
  EXPECT_EQ(second["array"], TJson::array());
  EXPECT_EQ(second["total"], nullptr);
  EXPECT_EQ(shop.report(kSaleProfit + "customer?page=0")["total"], nullptr);
  // Categories past the first page answer at once, reading nothing more.
  EXPECT_EQ(shop.get(kSaleProfit + "category?page=2&status=done"),
            (TJson{{"error", nullptr}, {"result", TJson::array()}, {"total", nullptr}}));

  for (const std::string path : {"Customer", "day", "order?sortBy=timeNormal", "customer?sortBy=totalCustomer",
                                 "order?sortType=asc", "order?page=x", "order?status=done", "hour?clientGMTOffset=x",
                                 "order?startTime=later"})
    EXPECT_EQ(shop.get(kSaleProfit + path), refusal(kInvalidDataMessage)) << path;
  EXPECT_EQ(shop.server->get(kSaleProfit + "order"), TJson({{"error", "not auth"}}));
}


// The products of a range of whole days come from the kept line sums, the
// edge days from the lines (the local day at +7 ending on May 7th at
// 16:59:59.999 UTC: May 7th is its kept row less the lines after the end):
// the same answer as the lines alone give, with a sale of fractions on a
// day between and one on an edge day; with sales after the end on May 7th,
// the newest line of their products (whose greatest creation time the day
// less them cannot tell: that part is read from the lines), or older lines
// (taken off, a product sold only there gone); and by category and line
// employee too.
TEST(SaleProfitReport, ProductsOfWholeDaysAnswerAsTheirLines) {
  for (const char* after : {"none", "the newest lines", "older lines"}) {
    SCOPED_TRACE(after);
    SalesShop shop;
    shop.created(shop.sale(shop.lan, {shop.line(shop.cake, 3, 1000.1), shop.line(shop.tea, 0.7, 3333.3)},
                           {{"time", "2024-05-06T23:30:00.000Z"}}));
    if (std::string_view(after) != "none") {
      const std::string coffee = shop.product("Cà phê", 100, 2000);
      const TJson sale = shop.created(
          shop.sale(shop.lan, {shop.line(shop.cake, 5, 700.25), shop.line(coffee, 2, 900.0)}, {{"time", kSaleTime}}));
      // After the end (a sale cannot be made in the server's future).
      DbConn conn = open_server_db(*shop.server);
      for (const char* table : {"SellOrders", "SellLines"})
        ASSERT_TRUE(conn.exec(fmt::format(R"(UPDATE "{}" SET "time" = '2024-05-07T20:00:00.000Z' WHERE "orderId" = '{}')",
                                          table, sale["orderId"].get<std::string>())));
      if (std::string_view(after) == "older lines") {
        ASSERT_TRUE(conn.exec(R"(UPDATE "SellLines" SET "createdAt" = '2001-01-01T00:00:00.000Z' )"
                              R"(WHERE "time" >= '2024-05-07T17:00:00.000Z')"));
      }
    }
    const std::string range = "startTime=2024-05-05T17%3A00%3A00.000Z&endTime=2024-05-07T16%3A59%3A59.999Z";
    const auto answers = [&] {
      std::vector<std::string> out;
      for (const char* query : {"product?", "product?filter=%7B%22arrayStatus%22%3A%5B7%5D%7D&",
                                "product?sortType=ASC&", "category?", "employee?"})
        out.push_back(shop.report(kSaleProfit + query + range).dump());
      return out;
    };
    const std::vector<std::string> kept = answers();
    DbConn conn = open_server_db(*shop.server);
    ASSERT_GT(conn.query_int(R"(SELECT COUNT(*) FROM "LocalKeptLineSums" WHERE "time" = '2024-05-06')").value(),
              std::optional<std::int64_t>(0));
    ASSERT_TRUE(conn.exec(R"(UPDATE "LocalKeptLineSums" SET "odd" = 1)"));
    ASSERT_TRUE(conn.exec(R"(UPDATE "LocalKeptEmployeeLineSums" SET "odd" = 1)"));
    const std::vector<std::string> lines = answers();
    EXPECT_EQ(kept, lines);
    EXPECT_NE(kept.front().find(R"("totalNetAmount":22333.31)"), std::string::npos) << kept.front();
    EXPECT_EQ(kept.front().find("Cà phê"), std::string::npos) << kept.front();
  }
}

// The order pages of both sales reports: orders equal under the page's term
// come in insertion (rowid) order, whether the planner has the shop's
// statistics (ANALYZE) or not, for a sum's term (the page read by its keys)
// and for the clock's own term (the one statement). The orders are inserted
// so that their productAmount order, which leads the covering index after
// the statuses and kinds, is not their rowid order.
constexpr const char* kTiesRange = "startTime=2024-04-30T17%3A00%3A00.000Z&endTime=2024-05-31T16%3A59%3A59.999Z";

std::string order_ids_of(const TJson& answer) {
  std::string ids;
  for (const TJson& row : answer.value("result", TJson::array())) ids += row.value("orderId", std::string("?")) + " ";
  return ids;
}

TEST(OrderPageTies, EqualOrdersComeInInsertionOrderWithAndWithoutStatistics) {
  CreateShop shop;
  {
    DbConn db = open_server_db(*shop.server);
    // Inserted as oA, oB, oC: one instant, one totalProduct, every sum equal;
    // productAmount orders them oB, oC, oA.
    const std::pair<const char*, int> orders[] = {{"oA", 30}, {"oB", 10}, {"oC", 20}};
    for (const auto& [id, product_amount] : orders)
      ASSERT_TRUE(db.exec(fmt::format(
          R"(INSERT INTO "SellOrders" ("orderId", "orderCode", "shopId", "statusOfOrder", "kindOfOrder", "noProduct", )"
          R"("noQuantity", "netAmount", "moneyPay", "moneyProfit", "productAmount", "time", "changeStatusTime") )"
          R"(VALUES ('{0}', 'DH{0}', '{1}', 5, 1, 2, 3.0, 500.0, 500.0, 50.0, {2}, '{3}', '{3}'))",
          id, shop.session.shopId, product_amount, kSaleTime)));
  }
  // The sale-profit report has no totalProduct term: its sums' term there.
  const std::pair<std::string, const char*> routes[] = {
      {"/notify/report/saleProfit/order?", "totalNetAmount"},
      {"/notify/report/profitSaleAdvance?actor=order&", "totalProduct"}};
  for (const char* statistics : {"none", "ANALYZE"}) {
    if (std::string_view(statistics) == "ANALYZE") {
      DbConn db = open_server_db(*shop.server);
      ASSERT_TRUE(db.exec("ANALYZE"));
    }
    for (const auto& [route, sum_term] : routes)
      for (const char* sort : {"time", sum_term})
        for (const char* direction : {"DESC", "ASC"}) {
          const std::string path = fmt::format("{}{}&sortBy={}&sortType={}", route, kTiesRange, sort, direction);
          const TJson answer = shop.get(path);
          EXPECT_EQ(answer.value("error", TJson("?")), nullptr) << path << " " << answer.dump();
          EXPECT_EQ(order_ids_of(answer), "oA oB oC ") << statistics << " " << path;
        }
  }
}

}  // namespace
