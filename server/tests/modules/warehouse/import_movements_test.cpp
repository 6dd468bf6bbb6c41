// Imports end to end through their routes on a real server: creating an
// import order moves no stock; re-pricing a received one leaves the voucher
// of its stock's value change, read from the route's own event payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../import_export/import_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

TEST(WarehouseImportRoutes, RepricingAReceivedImportRecordsTheStockValueChange) {
  ImportShop shop;
  const std::string supplier = shop.add_supplier("Nhà cung cấp", "0900000020");
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  shop.update("Products", {{"priceCost", 100}, {"noInventory", 10}}, {F::Eq("productId", beer)});
  const TJson created = shop.create_order(shop.order_body(supplier, {{beer, 5, 200}, {water, 10, 50}}));
  const std::string id = created["orderId"];
  EXPECT_TRUE(shop.rows("WareHouses").empty());  // an order in status 2 moves nothing

  shop.set_order(id, {{"status", 1}});
  TJson reply = shop.put("/importOrder/changePrice", shop.reprice_body(id, {{beer, 5, 240}, {water, 10, 50}}));
  ASSERT_TRUE(ok(reply)) << reply.dump();

  auto vouchers = shop.rows("WareHouses");
  ASSERT_EQ(vouchers.size(), 1u);
  const Json& v = vouchers[0];
  EXPECT_EQ(v["warehouseCode"], "NK1");
  EXPECT_EQ(v["type"], 1);
  EXPECT_EQ(v["action"], 91);
  EXPECT_EQ(v["note"], "Thay đổi giá nhập hàng của đơn NH1");
  EXPECT_EQ(v["referFromName"], "Import_Order");
  EXPECT_EQ(v["referFromId"], id);
  EXPECT_EQ(v["noQuantity"], 0);
  auto lines = shop.rows("WareHouseLines", {F::Eq("warehouseId", v["warehouseId"])});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["productId"], beer);
  EXPECT_EQ(lines[0]["quantity"], 0);
  EXPECT_EQ(lines[0]["noInventory"], 10);
  EXPECT_GT(read_json_f64(lines[0]["netAmount"]), 0);
  EXPECT_EQ(lines[0]["netAmount"], v["netAmount"]);
}

}  // namespace
