// The product listener behind the import order routes, on a real server: an
// ordered import counts as arriving goods, an edit moves the count, and a
// re-priced received import sets the new cost of the product.
#include <gtest/gtest.h>

#include "../import_export/import_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

TEST(ProductListenerHttp, ImportOrderArrivalsAndCostFollowTheRoutes) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  const std::string supplier = shop.add_supplier("Nhà", "0900000031");
  shop.update("Products", {{"priceCost", 100}, {"noInventory", 10}}, {F::Eq("productId", beer)});
  auto product = [&](const std::string& id) { return shop.rows("Products", {F::Eq("productId", id)}).at(0); };

  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 5, 200}, {water, 2, 50}}))["orderId"];
  EXPECT_EQ(read_json_f64(product(beer)["noArriving"]), 5);
  EXPECT_EQ(read_json_f64(product(water)["noArriving"]), 2);

  TJson update = shop.order_body(supplier, {{beer, 8, 200}});
  update["orderId"] = id;
  update.erase("moneyPay");
  update.erase("typeOfMoneyId");
  TJson updated = shop.put("/importOrder/update", update);
  ASSERT_EQ(updated.value("error", TJson("?")), nullptr) << updated.dump();
  EXPECT_EQ(read_json_f64(product(beer)["noArriving"]), 8);
  EXPECT_EQ(read_json_f64(product(water)["noArriving"]), 0);

  // Received (no route raises the receipt yet), then re-priced: the 8 bought
  // 40 dearer add 320 to a stock of 10 at 100.
  shop.set_order(id, {{"status", 1}});
  TJson reprice = {{"orderId", id}, {"moneyDiscount", 0}, {"fee", 0}, {"productAmount", 1920}, {"netAmount", 1920}};
  reprice["ImportLines"] = TJson::array(
      {{{"productId", beer}, {"quantity", 8}, {"priceCost", 240}, {"productAmount", 1920}, {"netAmount", 1920}}});
  TJson repriced = shop.put("/importOrder/changePrice", reprice);
  ASSERT_EQ(repriced.value("error", TJson("?")), nullptr) << repriced.dump();
  EXPECT_EQ(read_json_f64(product(beer)["priceCost"]), 132);
  EXPECT_EQ(read_json_f64(product(beer)["noInventory"]), 10);
}

}  // namespace
