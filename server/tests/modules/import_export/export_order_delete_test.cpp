// DELETE /exportOrder/delete through a real server: the order and its lines
// go, the goods come back at the amounts they left with, averaged into each
// variant's current cost by the listeners, and a refusal changes nothing.
#include <gtest/gtest.h>

#include "export_fixture.hpp"
#include "modules/import_export/export_order_delete.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

constexpr const char* kDeleteRoute = "/exportOrder/delete";

std::string export_order(ExportShop& shop, const std::vector<LineSpec>& lines) {
  const TJson reply = shop.post(kExportRoute, shop.body(lines));
  EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
  return reply["order"].value("orderId", "");
}

TEST(ExportOrderDelete, GoodsComeBackAveragedIntoTheCurrentCost) {
  ExportShop shop;
  const std::string id = export_order(shop, {{shop.crate, 1, 24000}, {shop.single, 4, 5000}, {shop.can, 6, 1000}});
  ASSERT_FALSE(id.empty());
  // Since the export the variant's cost rose to 2000 a can (18 cans left).
  shop.set_product(shop.can, {{"priceCost", 2000}});
  shop.set_product(shop.crate, {{"priceCost", 48000}});

  const TJson reply = shop.del(kDeleteRoute, {{"orderId", id}, {"note", "ignored"}});
  EXPECT_EQ(reply, TJson({{"error", nullptr}})) << reply.dump();
  EXPECT_TRUE(shop.rows("ExportOrders").empty());
  EXPECT_TRUE(shop.rows("ExportLines").empty());
  // 30 cans come back worth 30000 onto 18 at 2000: 48 at 1375.
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 48);
  EXPECT_EQ(read_json_f64(shop.product(shop.crate)["noInventory"]), 2);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["priceCost"]), 1375);
  EXPECT_EQ(read_json_f64(shop.product(shop.crate)["priceCost"]), 33000);
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 10);
  EXPECT_EQ(shop.rows("WareHouses").size(), 2u);  // the goods-out voucher and the goods-in one

  const TJson again = shop.del(kDeleteRoute, {{"orderId", id}});
  EXPECT_EQ(again["error"], "ERROR");
  EXPECT_EQ(again["ms"], "Không tồn tại đơn hàng");
}

// Exports in fractions and their deletions move the stock on the lines'
// decimals: 10 less 0.1 and 0.2 reads 9.7 (never 9.700000000000001), the
// crate's 0.1 of 24 cans is 2.4 of them, and what comes back leaves the
// stock as it was, whole to export.
TEST(ExportOrderDelete, FractionsGoOutAndComeBackOnTheirDecimals) {
  ExportShop shop;
  const std::string first = export_order(shop, {{shop.single, 0.1, 5000}, {shop.crate, 0.1, 24000}});
  const std::string second = export_order(shop, {{shop.single, 0.2, 5000}, {shop.can, 0.3, 1000}});
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 9.7);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 45.3);
  for (const std::string& id : {second, first})
    EXPECT_EQ(shop.del(kDeleteRoute, {{"orderId", id}}), TJson({{"error", nullptr}}));
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 10);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 48);
  // The cost came back as it was too (a stock off by a crumb averages it to
  // 4999.99..., and the export at 5000 is refused "Số tiền không khớp").
  EXPECT_EQ(shop.post(kExportRoute, shop.body({{shop.single, 0.3, 5000}}))["error"], nullptr);
  EXPECT_EQ(shop.post(kExportRoute, shop.body({{shop.single, 9.7, 5000}, {shop.can, 48, 1000}}))["error"], nullptr);
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 0);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 0);
}

TEST(ExportOrderDelete, RefusalsChangeNothing) {
  ExportShop shop;
  const std::string id = export_order(shop, {{shop.can, 2, 1000}});
  const auto before = shop.written();
  const TJson validate = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
  const TJson missing = {{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}};
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  const Case cases[] = {
      {"no orderId", TJson::object(), validate},
      {"empty orderId", {{"orderId", ""}}, validate},
      {"orderId not a text", {{"orderId", 5}}, validate},
      {"a list", TJson::array({id}), validate},
      {"unknown order", {{"orderId", "nowhere"}}, missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop.del(kDeleteRoute, c.body), c.answer) << c.name;
    EXPECT_EQ(shop.written(), before) << c.name;
  }
  EXPECT_EQ(shop.server->del(kDeleteRoute, {{"orderId", id}}, "no-such-token")["error"], "not auth");
  EXPECT_EQ(shop.written(), before);
}

// The variants' figures as the event carries them: lines of products gone
// or without stock keeping bring nothing back; two units of one variant add
// up from the first counted line's product; with nothing left after, the
// cost stays.
TEST(ExportOrderDelete, InventoryDataPerVariant) {
  const Json products = {
      {"can", {{"classifyId", "beer"}, {"ratioToBaseUnit", 1}, {"enableInventory", true}, {"noInventory", 0},
               {"priceCost", 900}}},
      {"crate", {{"classifyId", "beer"}, {"ratioToBaseUnit", 24}, {"enableInventory", true}, {"noInventory", -3},
                 {"priceCost", 24000}}},
      {"loose", {{"classifyId", 7}, {"ratioToBaseUnit", 1}, {"enableInventory", false}, {"noInventory", 5}}},
      {"short", {{"classifyId", "tea"}, {"ratioToBaseUnit", 1}, {"enableInventory", 1}, {"noInventory", -10},
                 {"priceCost", 50}}}};
  const Json lines = Json::array({{{"productId", "can"}, {"quantity", 6}, {"netAmount", 6000}},
                                  {{"productId", "gone"}, {"quantity", 1}, {"netAmount", 10}},
                                  {{"productId", "loose"}, {"quantity", 1}, {"netAmount", 10}},
                                  {{"productId", "crate"}, {"quantity", 1}, {"netAmount", 24000}},
                                  {{"productId", "short"}, {"quantity", 4}, {"netAmount", 400}}});
  const Json expected = {{"beer",
                          {{"changeQuantity", 30},
                           {"changeMoney", 30000},
                           {"noInventoryAfter", 30},
                           {"priceCostAfter", 1000},
                           {"previousPriceCost", 900}}},
                         {"tea",
                          {{"changeQuantity", 4},
                           {"changeMoney", 400},
                           {"noInventoryAfter", -6},
                           {"priceCostAfter", 50},
                           {"previousPriceCost", 50}}}};
  EXPECT_EQ(export_return_inventory_data(lines, products), expected);
}

}  // namespace
