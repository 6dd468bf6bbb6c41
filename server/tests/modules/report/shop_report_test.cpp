// GET /notify/report/shop and /notify/report/shopDataChartV39 through HTTP:
// the rows per status and visit kind, the status lists (defaults, the
// filter's, restricted per measure), the chart's measures per bucket with
// returns taking from income, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales_reports_fixture.hpp"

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
