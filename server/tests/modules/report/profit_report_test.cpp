// GET /notify/report/profit through HTTP: the dashboard's order sums and
// cash book of a range, and the money prepaid on pre-orders and orders in
// progress (0 without a query, the sum by order time, or null).
#include <gtest/gtest.h>

#include <string>

#include "sales_reports_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kProfit = "/notify/report/profit?startTime=2024-05-01T00%3A00%3A00.000Z&endTime=2024-05-31T00%3A00%3A00.000Z";

TEST(ProfitReport, SumsAndPrepaidMoney) {
  SalesShop shop;
  const TJson plain = shop.report(kProfit + "&timeType=time");
  EXPECT_EQ(SalesShop::keys(plain), (Texts{"error", "orderData", "cashbookData"}));
  EXPECT_EQ(plain["orderData"]["5"]["totalNetAmount"], 50000);
  EXPECT_EQ(plain["orderData"]["7"]["totalNetAmount"], 20000);
  EXPECT_EQ(SalesShop::keys(plain["orderData"]["4"]).back(), "totalMoneyPrepaid");
  EXPECT_EQ(plain["orderData"]["4"]["totalMoneyPrepaid"].dump(), "0");
  EXPECT_TRUE(plain["cashbookData"].is_object());
  EXPECT_EQ(shop.report(kProfit + "&timeType=")["orderData"], shop.report(kProfit)["orderData"]);

  // A paid pre-order of the range, and one paid nothing in progress.
  shop.seed_order({{"statusOfOrder", 2}, {"time", kSaleTime}, {"changeStatusTime", kSaleTime}, {"moneyPay", 500}});
  shop.seed_order({{"statusOfOrder", 4}, {"time", kSaleTime}, {"changeStatusTime", kSaleTime}, {"moneyPay", 0}});
  EXPECT_EQ(shop.report(kProfit + "&timeType=time")["orderData"]["4"]["totalMoneyPrepaid"], 500);
  // Changed in June, made in April: June's sums see it, the prepaid query
  // (by order time) finds nothing.
  shop.seed_order({{"statusOfOrder", 2}, {"time", "2024-04-01T00:00:00.000Z"}, {"changeStatusTime", "2024-06-10T00:00:00.000Z"},
                   {"moneyPay", 300}});
  const TJson june = shop.report("/notify/report/profit?startTime=2024-06-01T00%3A00%3A00.000Z"
                                 "&endTime=2024-06-30T00%3A00%3A00.000Z");
  EXPECT_EQ(june["orderData"]["2"]["totalMoneyPay"], 300);
  EXPECT_EQ(june["orderData"]["4"]["totalMoneyPrepaid"], nullptr);

  for (const char* path : {"/notify/report/profit?timeType=TIME", "/notify/report/profit?timeType=createdAt",
                           "/notify/report/profit?endTime=x"})
    EXPECT_EQ(shop.get(path), refusal(kInvalidDataMessage)) << path;
}

}  // namespace
