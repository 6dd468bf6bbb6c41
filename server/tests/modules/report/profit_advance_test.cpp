// GET /notify/report/profitSaleAdvance through HTTP on a shop of two sales
// and a return made through the order routes: each actor's rows and totals
// in key order (returns counted negative), the side lists, the default and
// merged filters, later pages without totals, and "validate".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales_reports_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Ends at the equals sign so a test can append the actor word and then further "&name=value"
// pairs; whatever is appended must already be percent-encoded.
const std::string kAdvance = "/notify/report/profitSaleAdvance?actor=";

// Every figure here comes from three orders: sales of 30000 and 20000 net and a return of -20000.
// Without sortBy and sortType the rows run from the highest net amount down, so the expected
// columns depend on that order.
TEST(ProfitSaleAdvance, TimeAndOrderActors) {
  SalesShop shop;
  const TJson days = shop.report(kAdvance + "date");
  EXPECT_EQ(SalesShop::keys(days), (Texts{"error", "result", "array", "total"}));
  ASSERT_EQ(days["result"].size(), 2u);
  // The comparison covers key order as well as key names, so moving a field in the row breaks it.
  // The five sums sit together after the fields that belong to the actor.
  EXPECT_EQ(SalesShop::keys(days["result"][0]), joined({{"timeNormal", "totalOrder"}, kFiveSums}));
  // Sorted by the default key, totalNetAmount; the sale and its return share 7 May.
  EXPECT_EQ(SalesShop::column(days["result"], "timeNormal"),
            (Texts{R"("2024-05-06T00:00:00.000Z")", R"("2024-05-07T00:00:00.000Z")"}));
  EXPECT_EQ(SalesShop::column(days["result"], "totalOrder"), (Texts{"1", "2"}));
  // 6 May holds the 20000 sale alone; 7 May holds 30000 - 20000 = 10000. Profit nets the same way:
  // 18000 - 12000 = 6000 on 7 May.
  EXPECT_EQ(SalesShop::column(days["result"], "totalNetAmount"), (Texts{"20000", "10000"}));
  EXPECT_EQ(SalesShop::column(days["result"], "totalMoneyProfit"), (Texts{"14000", "6000"}));
  EXPECT_EQ(SalesShop::column(shop.report(kAdvance + "date&sortBy=timeNormal&sortType=ASC")["result"], "totalOrder"),
            (Texts{"1", "2"}));
  // Time rows refer to no person or product, so the side list is an empty array, not null or a
  // missing key.
  EXPECT_EQ(days["array"], TJson::array());
  EXPECT_EQ(SalesShop::keys(days["total"]), joined({{"totalProduct"}, kFiveSums, {"totalGroupBy", "totalOrder"}}));
  EXPECT_EQ(days["total"]["totalNetAmount"], 30000);
  EXPECT_EQ(days["total"]["totalMoneyProfit"], 20000);
  EXPECT_EQ(days["total"]["totalGroupBy"], 2);
  // The return lowers the money but still counts as an order: 1 + 2 = 3, whereas totalGroupBy
  // counts the two days.
  EXPECT_EQ(days["total"]["totalOrder"], 3);

  // Hours at UTC+7: 02:00 and 02:30 UTC are 9 o'clock local.
  const TJson hours = shop.report(kAdvance + "hour&clientGMTOffset=-7&sortBy=totalOrder");
  EXPECT_EQ(SalesShop::column(hours["result"], "totalOrder"), (Texts{"3"}));

  const TJson orders = shop.report(kAdvance + "order");
  EXPECT_EQ(SalesShop::keys(orders["result"][0]),
            joined({{"orderId", "orderCode", "optionOrderCode", "kindOfOrder", "time", "changeStatusTime", "totalProduct"},
                    kFiveSums}));
  // Each order is a row of its own, and the return carries the minus sign itself, which puts it
  // last in descending order.
  EXPECT_EQ(SalesShop::column(orders["result"], "totalNetAmount"), (Texts{"30000", "20000", "-20000"}));
  EXPECT_EQ(SalesShop::column(orders["result"], "kindOfOrder"), (Texts{"1", "1", "-1"}));
  EXPECT_EQ(SalesShop::column(orders["result"], "totalMoneyProfit"), (Texts{"18000", "14000", "-12000"}));
  EXPECT_EQ(SalesShop::keys(orders["total"]), joined({{"totalProduct"}, kFiveSums, {"totalGroupBy"}}));
  EXPECT_EQ(orders["total"]["totalGroupBy"], 3);
  // A sort word the actor does not know falls back to its first key.
  EXPECT_EQ(SalesShop::column(shop.report(kAdvance + "order&sortBy=timeNormal&sortType=ASC")["result"], "totalQuantity"),
            (Texts{"-2", "3", "3"}));
}

TEST(ProfitSaleAdvance, PersonAndGroupActors) {
  SalesShop shop;
  const TJson customers = shop.report(kAdvance + "customer");
  EXPECT_EQ(SalesShop::keys(customers["result"][0]), joined({{"totalOrder"}, kFiveSums, {"maxCreatedAt", "contactId"}}));
  // Column values are compared as JSON text, so the ids go through dump() to gain the same quotes.
  // Lan comes first with 20000, ahead of the other customer's 30000 - 20000 = 10000.
  EXPECT_EQ(SalesShop::column(customers["result"], "contactId"), (Texts{TJson(shop.lan).dump(), TJson(shop.customer).dump()}));
  EXPECT_EQ(SalesShop::column(customers["result"], "totalOrder"), (Texts{"1", "2"}));
  EXPECT_EQ(SalesShop::column(customers["result"], "totalNetAmount"), (Texts{"20000", "10000"}));
  // The side list follows the order of the rows and gives the name and phone for each contactId.
  EXPECT_EQ(customers["array"], (TJson{{{"contactId", shop.lan}, {"fullName", "Lan"}, {"phone", "0912345678"}},
                                       {{"contactId", shop.customer}, {"fullName", "Chị Mai"}, {"phone", "0987654321"}}}));
  EXPECT_EQ(SalesShop::keys(customers["total"]), joined({{"totalOrder"}, kFiveSums, {"maxCreatedAt", "totalGroupBy"}}));
  EXPECT_EQ(customers["total"]["totalGroupBy"], 2);

  const TJson employees = shop.report(kAdvance + "employee");
  ASSERT_EQ(employees["result"].size(), 1u);
  EXPECT_EQ(employees["result"][0]["totalOrder"], 3);
  // The side list names the person userId while the row says employeeId; the two must match for a
  // client to join them.
  EXPECT_EQ(employees["array"][0]["userId"], employees["result"][0]["employeeId"]);
  EXPECT_EQ(employees["array"][0]["nameUserInShop"], "Chủ Shop");

  const TJson kinds = shop.report(kAdvance + "orderType&sortType=ASC");
  EXPECT_EQ(SalesShop::keys(kinds["result"][0]), joined({{"totalOrder"}, kFiveSums, {"kindOfOrder", "orderType"}}));
  // Ascending by net amount, the return kind (-20000) precedes the sale kind (30000 + 20000 =
  // 50000).
  EXPECT_EQ(SalesShop::column(kinds["result"], "kindOfOrder"), (Texts{"-1", "1"}));
  EXPECT_EQ(SalesShop::keys(kinds["total"]), joined({{"totalOrder"}, kFiveSums, {"totalGroupBy"}}));
  EXPECT_EQ(kinds["total"]["totalGroupBy"], 2);

  const TJson groups = shop.report(kAdvance + "groupContact&sortBy=totalNetAmount");
  EXPECT_EQ(SalesShop::keys(groups["result"][0]), joined({{"totalCustomer", "totalOrder"}, kFiveSums, {"groupId"}}));
  EXPECT_EQ(SalesShop::column(groups["result"], "totalNetAmount"), (Texts{"20000", "10000"}));
  EXPECT_EQ(groups["result"][0]["groupId"], 3);
  EXPECT_EQ(SalesShop::keys(groups["total"]), joined({{"totalCustomer", "totalOrder"}, kFiveSums, {"totalGroupBy"}}));
  // Customers are counted across both groups, one from each.
  EXPECT_EQ(groups["total"]["totalCustomer"], 2);
}

TEST(ProfitSaleAdvance, LineActors) {
  SalesShop shop;
  const TJson products = shop.report(kAdvance + "product");
  // This actor works on order lines, so a product's sold and returned amounts stay apart beside
  // their net, and there is no totalOrder.
  EXPECT_EQ(SalesShop::keys(products["result"][0]),
            (Texts{"totalSellQuantity", "totalReturnQuantity", "totalSellNetAmount", "totalReturnNetAmount",
                   "totalQuantity", "totalNetAmount", "maxCreatedAt", "totalMoneyProfit", "productId"}));
  EXPECT_EQ(SalesShop::column(products["result"], "productId"), (Texts{TJson(shop.tea).dump(), TJson(shop.cake).dump()}));
  EXPECT_EQ(SalesShop::column(products["result"], "totalSellQuantity"), (Texts{"4", "2"}));
  EXPECT_EQ(SalesShop::column(products["result"], "totalReturnQuantity"), (Texts{"2", "0"}));
  // Returned amounts are reported as positive numbers and subtracted for the net: tea sold for
  // 40000 less 20000 returned leaves 20000.
  EXPECT_EQ(SalesShop::column(products["result"], "totalReturnNetAmount"), (Texts{"20000", "0"}));
  EXPECT_EQ(SalesShop::column(products["result"], "totalNetAmount"), (Texts{"20000", "10000"}));
  EXPECT_EQ(SalesShop::column(products["array"], "productName"), (Texts{R"("Trà")", R"("Bánh")"}));
  EXPECT_EQ(products["total"]["totalGroupBy"], 2);

  const TJson line_people = shop.report(kAdvance + "lineEmployee");
  EXPECT_EQ(SalesShop::keys(line_people["result"][0]),
            (Texts{"totalQuantity", "totalNetAmount", "maxCreatedAt", "totalMoneyProfit", "employeeId"}));
  EXPECT_EQ(line_people["total"]["totalNetAmount"], 30000);

  const TJson groups = shop.report(kAdvance + "productGroup&sortType=ASC");
  EXPECT_EQ(SalesShop::keys(groups["result"][0]),
            (Texts{"groupId", "totalQuantity", "totalNetAmount", "totalMoneyProfit", "maxCreatedAt", "productId"}));
  // A product without a group forms its own, with its product id as groupId. The cake therefore
  // stands beside "grp", and first, since 10000 is below 20000.
  EXPECT_EQ(SalesShop::column(groups["result"], "groupId"), (Texts{TJson(shop.cake).dump(), R"("grp")"}));
  EXPECT_EQ(SalesShop::column(groups["result"], "productId"), (Texts{TJson(shop.cake).dump(), TJson(shop.tea).dump()}));
  EXPECT_EQ(groups["array"].size(), 2u);
  // Quantity is net of returns: tea 4 - 2 plus cake 2 gives 4.
  EXPECT_EQ(groups["total"], (TJson{{"totalQuantity", 4}, {"totalNetAmount", 30000}, {"totalGroupBy", 2},
                                    {"totalMoneyProfit", 20000}}));

  const TJson categories = shop.report(kAdvance + "category&sortType=ASC");
  EXPECT_EQ(SalesShop::keys(categories["result"][0]),
            (Texts{"categoryId", "totalQuantity", "totalNetAmount", "totalMoneyProfit"}));
  // Unlike productGroup, a missing category stays null and is not replaced by the product id.
  EXPECT_EQ(SalesShop::column(categories["result"], "categoryId"), (Texts{"null", R"("drinks")"}));
  EXPECT_EQ(categories["total"]["totalGroupBy"], 2);
}

TEST(ProfitSaleAdvance, FiltersAndPages) {
  SalesShop shop;
  // Appends the query as given, so it must start with "&" or be empty. The net amounts serve to
  // identify the orders, as all three differ.
  auto net_of_orders = [&](const std::string& query) {
    return SalesShop::column(shop.report(kAdvance + "order" + query)["result"], "totalNetAmount");
  };
  // The default arrayStatus [57] wins over the status word.
  EXPECT_EQ(net_of_orders("&status=received"), (Texts{"30000", "20000", "-20000"}));
  // An empty arrayStatus lets the word apply: only the received sales.
  EXPECT_EQ(net_of_orders("&status=received&filter=%7B%22arrayStatus%22%3A%5B%5D%7D"), (Texts{"30000", "20000"}));
  // A status matching no order gives an empty result, not a refusal.
  EXPECT_EQ(net_of_orders("&filter=%7B%22arrayStatus%22%3A%5B%22x%22%5D%7D"), Texts{});
  // A filter that is no object keeps the defaults.
  EXPECT_EQ(net_of_orders("&status=received&filter=%5B1%5D"), (Texts{"30000", "20000", "-20000"}));
  // Products without a category: the orders holding such lines, and only those lines.
  const std::string no_category = "&filter=%7B%22categoryIds%22%3A%5B%22__null__%22%5D%7D";
  // The cake was sold only in the 20000 order. That row keeps the whole order's net amount, tea
  // included, while the product actor below drops the tea line.
  EXPECT_EQ(net_of_orders(no_category), (Texts{"20000"}));
  EXPECT_EQ(SalesShop::column(shop.report(kAdvance + "product" + no_category)["result"], "productId"),
            (Texts{TJson(shop.cake).dump()}));
  // Narrowed to one customer; kinds of order.
  EXPECT_EQ(net_of_orders("&filter=%7B%22contactId%22%3A%22" + shop.lan + "%22%7D"), (Texts{"20000"}));
  EXPECT_EQ(net_of_orders("&filter=%7B%22kindOfOrders%22%3A%5B-1%5D%7D"), (Texts{"-20000"}));
  // A range that leaves out 6 May.
  EXPECT_EQ(net_of_orders("&startTime=2024-05-07T00%3A00%3A00.000Z"), (Texts{"30000", "-20000"}));

  // All three orders fit on the first page, so page 2 has no rows, and its total is null rather
  // than zero sums.
  const TJson second = shop.report(kAdvance + "order&page=2");
  EXPECT_EQ(second["result"], TJson::array());
  EXPECT_EQ(second["total"], nullptr);
  // Page 0 is accepted and still returns both customers, but without the total that a request with
  // no page receives.
  const TJson zero = shop.report(kAdvance + "customer&page=0");
  EXPECT_EQ(zero["result"].size(), 2u);
  EXPECT_EQ(zero["total"], nullptr);
}

TEST(ProfitSaleAdvance, BadParametersAreRefused) {
  SalesShop shop;
  // Words are case-sensitive: "Customer" and "asc" fail where "customer" and "ASC" pass. A sort
  // word unknown to the whole report is refused, unlike timeNormal on the order actor, which falls
  // back. The loop variable is a std::string so that empty() and + work on the literals.
  for (const std::string query : {"", "day", "Customer", "order&sortBy=abc", "order&sortType=asc",
                                  "order&status=done", "order&page=x", "order&startTime=later", "date&clientGMTOffset=abc"}) {
    // The empty entry stands for a request with no query string at all, so the path is built
    // without kAdvance, which already contains "?actor=".
    const std::string path = "/notify/report/profitSaleAdvance" + (query.empty() ? "" : "?actor=" + query);
    EXPECT_EQ(shop.get(path), refusal(kInvalidDataMessage)) << path;
  }
  // Goes straight to the server instead of through the shop's own get. The parameters are valid,
  // so the answer shows the login check alone.
  EXPECT_EQ(shop.server->get(kAdvance + "order"), TJson({{"error", "not auth"}}));
}

}  // namespace
