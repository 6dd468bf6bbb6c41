// The order pages of both sales reports through HTTP: orders equal under the
// page's term come in insertion (rowid) order, whether the planner has the
// shop's statistics (ANALYZE) or not, for a sum's term (the page read by its
// keys) and for the clock's own term (the one statement). The orders are
// inserted so that their productAmount order, which leads the covering
// index after the statuses and kinds, is not their rowid order.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>

#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

// Named: the folder's tests build as one unity file.
namespace order_page_ties_test {

constexpr const char* kMayRange = "startTime=2024-04-30T17%3A00%3A00.000Z&endTime=2024-05-31T16%3A59%3A59.999Z";

std::string ids_of(const TJson& answer) {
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
  const std::string routes[] = {"/notify/report/saleProfit/order?", "/notify/report/profitSaleAdvance?actor=order&"};
  for (const char* statistics : {"none", "ANALYZE"}) {
    if (std::string_view(statistics) == "ANALYZE") {
      DbConn db = open_server_db(*shop.server);
      ASSERT_TRUE(db.exec("ANALYZE"));
    }
    for (const std::string& route : routes)
      for (const char* sort : {"time", "totalProduct"})
        for (const char* direction : {"desc", "asc"}) {
          const std::string path = fmt::format("{}{}&sortBy={}&sortType={}", route, kMayRange, sort, direction);
          const TJson answer = shop.get(path);
          EXPECT_EQ(answer.value("error", TJson("?")), nullptr) << path << " " << answer.dump();
          EXPECT_EQ(ids_of(answer), "oA oB oC ") << statistics << " " << path;
        }
  }
}

}  // namespace order_page_ties_test
