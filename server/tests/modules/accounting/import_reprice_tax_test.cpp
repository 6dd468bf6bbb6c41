// A received import order re-priced over HTTP (PUT /importOrder/changePrice):
// its tax lines then equal those of a twin order received at the new prices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../import_export/import_fixture.hpp"
#include "shop/setting_shop_record.hpp"
#include "tax_line_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace import_reprice_tax_test {

struct RepriceShop : ImportShop {
  std::string beer = add_product("Bia");
  std::string water = add_product("Nước");
  std::string supplier = add_supplier("Nhà", "0900000041");

  RepriceShop() {
    DbConn conn = db();
    EXPECT_TRUE(write_setting_shop_field(conn, session.shopId, "taxDataStatus", "completed"));
  }

  // An order of the lines received and paid in full; its id.
  std::string received(const std::vector<LineSpec>& lines) {
    const TJson order = create_order(order_body(supplier, lines));
    const std::string id = order.value("orderId", "");
    const TJson reply = post("/importOrder/order/updateStatus", {{"orderId", id},
                                                                 {"status", 1},
                                                                 {"moneyPay", order.value("netAmount", 0.0)},
                                                                 {"typeOfMoneyId", "cash"},
                                                                 {"time", time_from_now(-1)}});
    EXPECT_EQ(reply["error"], nullptr) << reply.dump();
    return id;
  }
  // "product quantity amount money stock" of the order's tax lines, sorted.
  std::vector<std::string> tax_lines(const std::string& order) {
    return tax_line_texts(rows("TaxLines", {StoreFilter::Eq("referFromId", order)}));
  }
};

TEST(ImportRepriceTax, AReceivedOrderRepricedBooksItsNewAmounts) {
  RepriceShop shop;
  const std::string id = shop.received({{shop.beer, 5, 200}, {shop.water, 10, 50}});
  const TJson answer =
      shop.put("/importOrder/changePrice", shop.reprice_body(id, {{shop.beer, 5, 240}, {shop.water, 10, 50}}));
  ASSERT_EQ(answer["error"], nullptr) << answer.dump();

  const std::vector<std::string> booked = shop.tax_lines(shop.received({{shop.beer, 5, 240}, {shop.water, 10, 50}}));
  ASSERT_EQ(booked.size(), 2u);
  EXPECT_EQ(shop.tax_lines(id), booked);
}

}  // namespace import_reprice_tax_test
