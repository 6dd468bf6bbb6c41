// DELETE /returnImport/delete through a real server: the return and its
// lines go, the goods come back, the import order's level and the next
// return's code follow, and a refusal changes nothing.
#include <gtest/gtest.h>

#include "modules/import_export/return_inventory.hpp"
#include "return_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

TEST(ReturnImportDelete, GoodsComeBackAndTheLevelAndCodeFollow) {
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}, {shop.rice, 3, 50}});
  const std::string beer_line = shop.line_of(order, shop.beer);
  std::vector<std::string> ids;
  for (const SupplierReturnLine& line :
       {SupplierReturnLine{shop.beer, beer_line, 2, 100}, SupplierReturnLine{shop.beer, beer_line, 1, 100},
        SupplierReturnLine{shop.rice, shop.line_of(order, shop.rice), 1, 50}})
    ids.push_back(shop.make_return(shop.return_body(order, {line}))["orderId"]);
  EXPECT_EQ(shop.order_row(ids[1])["warehouseCode"], "THN2-NH1");
  EXPECT_EQ(read_json_f64(shop.product(shop.beer)["noInventory"]), 2);
  const std::size_t vouchers = shop.rows("WareHouses").size();
  const double stock_counter = number_field(shop.shop_row(), "noQuantityWareHouse");

  const TJson reply = shop.del(kSupplierReturnDelete, {{"orderId", ids[1]}, {"note", "ignored"}});
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "time"}));
  EXPECT_EQ(shop.order_row(ids[1]), Json());
  EXPECT_TRUE(shop.rows("ImportLines", {F::Eq("orderId", ids[1])}).empty());
  EXPECT_EQ(read_json_f64(shop.product(shop.beer)["noInventory"]), 3);
  EXPECT_EQ(shop.rows("WareHouses").size(), vouchers + 1);
  EXPECT_EQ(number_field(shop.shop_row(), "noQuantityWareHouse"), stock_counter + 1);
  // Its debt entry is closed by the money listener.
  for (const Json& entry : shop.rows("PayBooks", {F::Eq("referFromId", ids[1])})) EXPECT_NE(entry["aliveStatus"], 1);
  // Two returns remain: partly returned; its goods can go back again.
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 1);
  EXPECT_EQ(shop.get("/returnImport/loadDataReturn?parentId=" + order)["resultLines"][0]["quantity"], 3);
  // THN1 and THN3 remain: the next is THN4, not a second THN3.
  const TJson next = shop.make_return(shop.return_body(order, {{shop.beer, beer_line, 1, 100}}));
  EXPECT_EQ(next["warehouseCode"], "THN4-NH1");
  ids[1] = next["orderId"];

  for (const std::string& id : ids) EXPECT_EQ(shop.del(kSupplierReturnDelete, {{"orderId", id}})["error"], nullptr);
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 0);
  EXPECT_EQ(read_json_f64(shop.product(shop.beer)["noInventory"]), 5);
  EXPECT_EQ(shop.make_return(shop.return_body(order, {{shop.beer, beer_line, 5, 100}}))["warehouseCode"], "THN1-NH1");
}

TEST(ReturnImportDelete, RefusalsChangeNothing) {
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}});
  const std::string id =
      shop.make_return(shop.return_body(order, {{shop.beer, shop.line_of(order, shop.beer), 2, 100}}))["orderId"];
  const auto debt = shop.rows("PayBooks", {F::Eq("referFromId", id)});
  ASSERT_EQ(debt.size(), 1u);
  const TJson validate = refusal(kValidateMessage);
  const TJson missing = refusal("Không tồn tại đơn hàng");
  struct Case {
    TJson body;
    TJson answer;
  };
  const Case cases[] = {
      {TJson::object(), validate},         {{{"orderId", ""}}, validate},
      {{{"orderId", 5}}, validate},        {{{"orderId", order}}, missing},  // an import order is no return
      {{{"orderId", "nowhere"}}, missing},
  };
  const auto before = shop.written();
  for (const Case& c : cases) {
    EXPECT_EQ(shop.del(kSupplierReturnDelete, c.body), c.answer) << c.body.dump();
    EXPECT_EQ(shop.written(), before) << c.body.dump();
  }

  // Money paid against its debt keeps it while the supplier is active.
  shop.update("PayBooks", {{"paid", 50}}, {F::Eq("referFromId", id)});
  const TJson paid = shop.del(kSupplierReturnDelete, {{"orderId", id}});
  EXPECT_EQ(paid["error"], "ERROR");
  EXPECT_EQ(paid["ms"],
            "Đơn này đã có lịch sử trả nợ nên không thể hủy. Vui lòng hủy lịch sử trả nợ của đơn này trước khi thực "
            "hiện Hủy đơn!");
  EXPECT_TRUE(paid.contains("errorHelpLink")) << paid.dump();
  EXPECT_EQ(shop.written(), before);
  shop.update("Contacts", {{"active", false}}, {F::Eq("contactId", shop.supplier)});
  EXPECT_EQ(shop.del(kSupplierReturnDelete, {{"orderId", id}})["error"], nullptr);
}

// The stock per variant once a return's goods are back: only stock-kept
// products, two units of one variant added up from the first line's.
TEST(ReturnImportDelete, InventoryDataPerVariant) {
  const Json products = {
      {"box",
       {{"classifyId", "w"},
        {"ratioToBaseUnit", 12},
        {"noInventory", 10},
        {"priceCost", 120},
        {"enableInventory", true}}},
      {"single",
       {{"classifyId", "w"},
        {"ratioToBaseUnit", 1},
        {"noInventory", 120},
        {"priceCost", 10},
        {"enableInventory", true}}},
      {"free", {{"classifyId", "f"}, {"ratioToBaseUnit", 1}, {"noInventory", 0}, {"priceCost", 5}}},
      {"broken",
       {{"classifyId", "b"}, {"ratioToBaseUnit", 0}, {"noInventory", 1}, {"priceCost", 5}, {"enableInventory", true}}},
  };
  const Json lines = {{{"productId", "box"}, {"quantity", 2}},
                      {{"productId", "single"}, {"quantity", 3}},
                      {{"productId", "free"}, {"quantity", 1}},
                      {{"productId", "broken"}, {"quantity", 1}}};
  EXPECT_EQ(cancelled_return_inventory_data(lines, products),
            (Json{{"w", {{"priceCost", 10}, {"noInventory", 147}, {"previousPriceCost", 10}}},
                  {"b", {{"priceCost", nullptr}, {"noInventory", 0}, {"previousPriceCost", nullptr}}}}));
}

}  // namespace
