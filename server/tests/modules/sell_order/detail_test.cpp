// GET /sellOrder/{orderId} and GET /sellOrder/getEInvoiceInfo/{orderId}.
#include <gtest/gtest.h>

#include "sell_order_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Seeds orders, lines, payments and related rows through a shop fixture, requests them over the
// two read routes and compares the JSON that comes back. Several checks cover the order of keys as
// well as their values, so a reordered answer fails even when its data is right. Each test builds
// its own shop, and later requests in a test see the rows its earlier steps wrote. The stored row
// is read back where the answer must differ from what is kept.
const std::vector<std::string> kProductKeys = {"productId",
                                               "productName",
                                               "price",
                                               "pricePromotion",
                                               "priceWholesale",
                                               "arrayPriceWholesales",
                                               "unit",
                                               "unitBase",
                                               "skuCode",
                                               "images",
                                               "variantImages",
                                               "ratioToBaseUnit",
                                               "unitId",
                                               "units",
                                               "properties",
                                               "classifyId",
                                               "classifies",
                                               "isTopping",
                                               "toppingIds",
                                               "ingredientIds",
                                               "ingredientQuantities",
                                               "weight",
                                               "noInventory",
                                               "enableInventory",
                                               "outOfStock",
                                               "noStoreNotSale",
                                               "recallId",
                                               "hasReducedValue",
                                               "containId",
                                               "vat",
                                               "enableTax",
                                               "expiryDate",
                                               "isChargeByHour",
                                               "priceRent",
                                               "metaInfo",
                                               "active"};

TEST(SellOrderDetail, ReadsTheOrderWholeWithItsKeysInOrder) {
  SellOrderShop shop;
  const std::string contact = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  Json product =
      shop.insert("Products", Json{{"shopId", shop.session.shopId}, {"productName", "Trà"}, {"active", false}});
  // The flat otherFee of 50000 is what the answer must later show as a single entry in
  // extraInfo.extraFees.
  const std::string order = shop.seed_order({{"contactId", contact}, {"otherFee", 50000}});
  shop.seed_line(order, {{"productId", product["productId"]}});
  // No product with the id "gone" is inserted here, so this line tests that a missing product
  // leaves the line in the answer with a null Product.
  shop.seed_line(order, {{"productId", "gone"}});
  shop.insert("OrderPays", Json{{"shopId", shop.session.shopId}, {"orderId", order}, {"amount", 10}});
  // A second order with a line of its own: were lines not filtered by order, the first order would
  // show three instead of two.
  const std::string other = shop.seed_order();
  shop.seed_line(other);

  TJson answer = shop.get("/sellOrder/" + order);
  // The "?" default makes a missing error key fail as well as a non-null one; success needs the
  // key to be there and hold null.
  ASSERT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
  const TJson& got = answer["order"];
  std::vector<std::string> keys = keys_of(got);
  // Stops the test before the iterator arithmetic below, since end() - 3 is undefined on a shorter
  // vector.
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"Contact", "SellLines", "OrderPays"}));
  EXPECT_EQ(keys.front(), "orderId");
  EXPECT_EQ(got["Contact"]["contactId"], contact);
  ASSERT_EQ(got["SellLines"].size(), 2u);
  EXPECT_EQ(keys_of(got["SellLines"][0]["Product"]), kProductKeys);  // inactive products are attached too
  EXPECT_EQ(got["SellLines"][1]["Product"], nullptr);
  ASSERT_EQ(got["OrderPays"].size(), 1u);
  // otherFee 50000 comes back as one fee of type "$", with value and money both 50000.
  EXPECT_EQ(got["extraInfo"]["extraFees"],
            (TJson::array({{{"id", 1}, {"name", "Thu khác"}, {"value", 50000}, {"money", 50000}, {"type", "$"}}})));
  // The order was seeded without a returnLevel, and then the key is left out altogether rather
  // than sent as an empty array.
  EXPECT_FALSE(got.contains("returnOrders"));
  EXPECT_FALSE(shop.order_row(order)["extraInfo"].contains("extraFees"));  // only the answer shows it
}

TEST(SellOrderDetail, ReturnOrdersOnlyWhenSomethingWasReturned) {
  SellOrderShop shop;
  const std::string order = shop.seed_order({{"returnLevel", 1}, {"statusOfOrder", 5}});
  // Two child orders of kind -1 point at the same parent. The one in status 7 is listed and the
  // one in status 6 is not, so one entry is expected.
  shop.seed_order(
      {{"parentId", order}, {"statusOfOrder", 7}, {"kindOfOrder", -1}, {"orderCode", "HT-1"}, {"netAmount", 30}});
  shop.seed_order({{"parentId", order}, {"statusOfOrder", 6}, {"kindOfOrder", -1}});
  TJson answer = shop.get("/sellOrder/" + order);
  ASSERT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
  ASSERT_EQ(answer["order"]["returnOrders"].size(), 1u);
  const TJson& ret = answer["order"]["returnOrders"][0];
  // A returned order is cut down to these six keys, in this order, instead of being sent whole.
  EXPECT_EQ(keys_of(ret),
            (std::vector<std::string>{"orderId", "orderCode", "optionOrderCode", "netAmount", "moneyPay", "time"}));
  EXPECT_EQ(ret["orderCode"], "HT-1");
  EXPECT_EQ(keys_of(answer["order"]).back(), "returnOrders");

  // A returnLevel without child orders still yields the key, holding an empty array. The level on
  // the order decides whether the key appears; the children decide only what is in it.
  const std::string none_returned = shop.seed_order({{"returnLevel", 2}});
  EXPECT_EQ(shop.get("/sellOrder/" + none_returned)["order"]["returnOrders"], TJson::array());
}

TEST(SellOrderDetail, RepairLineComesFirstWithTheBuiltInProduct) {
  SellOrderShop shop;
  // In an order of kind 2, the line whose productId equals the shop's own id is the repair line.
  // It is seeded second so that its place at index 0 shows the answer moved it there.
  const std::string order = shop.seed_order({{"kindOfOrder", 2}});
  shop.seed_line(order, {{"productId", "part"}});
  shop.seed_line(order, {{"productId", shop.session.shopId}});
  TJson lines = shop.get("/sellOrder/" + order)["order"]["SellLines"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["productId"], shop.session.shopId);
  EXPECT_EQ(lines[0]["Product"]["productName"], "DỊCH VỤ SỬA CHỮA");
  // The built-in product has 26 keys, fewer than the 36 in kProductKeys, so clients can't expect
  // the same set of fields on both.
  EXPECT_EQ(lines[0]["Product"].size(), 26u);
  EXPECT_EQ(lines[1]["productId"], "part");
}

TEST(SellOrderDetail, DebtOffsetTakesTimeAndEmployeeFromItsEntry) {
  SellOrderShop shop;
  const std::string order = shop.seed_order();
  // The entry is the root that posDebtOffset.rootId points to. It has both a time and an
  // employeeId, so the checks below can tell which of them is copied.
  Json entry = shop.insert("PayBooks", Json{{"shopId", shop.session.shopId},
                                            {"orderId", order},
                                            {"type", 33},
                                            {"time", "2026-03-07T01:00:00.000Z"},
                                            {"employeeId", "emp-1"}});
  shop.set("SellOrders", "orderId", order,
           Json{{"extraInfo", {{"posDebtOffset", {{"rootId", entry["payBookId"]}, {"time", "kept"}}}}}});
  TJson offset = shop.get("/sellOrder/" + order)["order"]["extraInfo"]["posDebtOffset"];
  // A time already stored on the offset wins over the entry's own; only the absent employeeId is
  // filled in.
  EXPECT_EQ(offset["time"], "kept");
  EXPECT_EQ(offset["employeeId"], "emp-1");

  // With canceledAt set, nothing is looked up for the offset: the same root entry exists, yet no
  // employeeId appears.
  shop.set("SellOrders", "orderId", order,
           Json{{"extraInfo", {{"posDebtOffset", {{"rootId", entry["payBookId"]}, {"canceledAt", "x"}}}}}});
  EXPECT_FALSE(shop.get("/sellOrder/" + order)["order"]["extraInfo"]["posDebtOffset"].contains("employeeId"));

  // An offset without its root entry is shown as stored, and the server
  // answers the next request too.
  shop.set("SellOrders", "orderId", order, Json{{"extraInfo", {{"posDebtOffset", {{"amount", 5}}}}}});
  EXPECT_EQ(shop.get("/sellOrder/" + order)["order"]["extraInfo"]["posDebtOffset"], (Json{{"amount", 5}}));
  EXPECT_TRUE(shop.get("/sellOrder/" + order)["error"].is_null());
}

TEST(SellOrderDetail, RefusalsAndTheEInvoiceColumns) {
  SellOrderShop shop;
  // The order exists but belongs to another shop. Both routes must answer as if there were no such
  // order, so its existence is not revealed.
  const std::string foreign = shop.insert("SellOrders", Json{{"shopId", "another-shop"}}).value("orderId", "");
  EXPECT_EQ(shop.get("/sellOrder/" + foreign), refusal("Không tồn tại đơn hàng"));
  EXPECT_EQ(shop.get("/sellOrder/getEInvoiceInfo/" + foreign), refusal("Không tồn tại đơn hàng"));
  // This request goes straight to the server instead of through the shop helper and is turned away
  // with "not auth" before the order matters.
  EXPECT_EQ(shop.server->get("/sellOrder/" + foreign), (TJson{{"error", "not auth"}}));

  const std::string order = shop.seed_order();
  // An order that never had an e-invoice answers with null data and status 0, not with missing
  // keys or an error.
  EXPECT_EQ(shop.get("/sellOrder/getEInvoiceInfo/" + order),
            (TJson{{"error", nullptr}, {"einvoiceInfo", {{"einvoiceData", nullptr}, {"einvoiceStatus", 0}}}}));
}

}  // namespace
