// PUT /importOrder/update through a real server: the refund rule and its
// messages, the rewrite under the same id and code, the payments lowered in
// their stored order, the server-owned extraInfo keys, and the refusals.
#include <gtest/gtest.h>

#include "import_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// The update body of a create body: the order named, the lines as given.
TJson update_body(const TJson& create_body, const std::string& order_id) {
  // The payment fields are taken out because an update does not set them directly. Money handed
  // back is described by refundData, which the tests add where it is needed.
  TJson body = create_body;
  body["orderId"] = order_id;
  body.erase("moneyPay");
  body.erase("typeOfMoneyId");
  return body;
}

TEST(ImportOrderUpdate, RefundRuleThenRewriteUnderTheSameIdAndCode) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string first_supplier = shop.add_supplier("Nhà cũ", "0900000010");
  const std::string supplier = shop.add_supplier("Nhà mới", "0900000011");
  // 200 × 10,000 = 2,000,000 is paid in full, so any lower new total leaves the supplier owing a
  // refund.
  TJson created = shop.create_order(shop.order_body(first_supplier, {{beer, 200, 10000}}, 2000000));
  const std::string id = created["orderId"];
  ASSERT_EQ(shop.put("/importOrder/changeLabel", {{"orderId", id}, {"labelIds", {"l1"}}}), (TJson{{"error", nullptr}}));
  // These two keys stand for what the server itself has stored. They must survive the update
  // whatever extraInfo the client sends.
  shop.set_order(id, {{"extraInfo", {{"moneyFromDebt", 5}, {"recalls", {1, 2}}}}});
  const double arriving = read_json_f64(shop.shop_row()["noQuantityArriving"]);
  // The whole row is kept, so one comparison after the refusals covers each of its columns.
  const Json stored = shop.order_row(id);

  // The new total is 150 × 10,000 = 1,500,000, which is 500,000 below the amount paid. That
  // difference is the most a refund may name.
  TJson body = update_body(shop.order_body(supplier, {{beer, 150, 10000}}), id);
  // The next fields try to set what the request does not control. The answer must still show
  // status 2, the payment worked out by the server and the money type of the refund.
  body["moneyPay"] = 1;
  body["status"] = 1;
  body["typeOfMoneyId"] = "bank";
  body["extraInfo"] = {{"returnImportId", "planted"}, {"moneyFromDebt", 0}, {"giveBackInfo", 1}, {"keep", "k"}};
  auto with_refund = [&](TJson refund) {
    TJson b = body;
    b["refundData"] = std::move(refund);
    return b;
  };
  // The table moves from a missing refund to one that is too large, then to one of exactly 500,000
  // that lacks a money type. The rest are malformed refunds, which get the general validation
  // message.
  const std::vector<std::pair<TJson, std::string>> refusals = {
      {body,
       "Tổng tiền đơn nhập mới (1.500.000đ) nhỏ hơn số đã thanh toán (2.000.000đ). Vui lòng nhập thông tin hoàn tiền "
       "cho nhà cung cấp."},
      {with_refund({{"moneyPay", 600000}, {"typeOfMoneyId", "cash"}}),
       "Số tiền hoàn từ nhà cung cấp (600.000đ) vượt quá số cần hoàn (500.000đ)"},
      {with_refund({{"moneyPay", 500000}, {"typeOfMoneyId", nullptr}}),
       "Có hoàn tiền từ nhà cung cấp nhưng chưa chọn loại tiền hoàn"},
      {with_refund(true), kValidateMessage},
      {with_refund("500000"), kValidateMessage},
      {with_refund({{"moneyPay", 100}}), kValidateMessage},
      {with_refund({{"moneyPay", -1}, {"typeOfMoneyId", nullptr}}), kValidateMessage},
      {with_refund({{"moneyPay", "nan"}, {"typeOfMoneyId", "cash"}}), kValidateMessage},
  };
  for (const auto& [request, message] : refusals) {
    EXPECT_EQ(shop.put("/importOrder/update", request), refusal(message)) << request["refundData"].dump();
  }
  EXPECT_EQ(shop.order_row(id), stored);

  // A refund may be smaller than the difference. Here 300,000 is named out of 500,000, and the
  // paid amount still falls to the new total of 1,500,000.
  TJson updated = shop.put("/importOrder/update", with_refund({{"moneyPay", 300000}, {"typeOfMoneyId", "cash"}}));
  ASSERT_EQ(updated.value("error", TJson("?")), nullptr) << updated.dump();
  const TJson& order = updated["order"];
  EXPECT_EQ(order["orderId"], id);
  EXPECT_EQ(order["warehouseCode"], "NH1");
  EXPECT_EQ(order["createdAt"], created["createdAt"]);
  EXPECT_EQ(order["status"], 2);
  EXPECT_EQ(order["contactId"], supplier);
  EXPECT_EQ(order["moneyPay"], 1500000);
  EXPECT_EQ(order["netAmount"], 1500000);
  EXPECT_EQ(order["typeOfMoneyId"], "cash");
  EXPECT_EQ(order["typeOfMoneyIds"], (TJson{"cash"}));
  EXPECT_EQ(order["labelIds"], (TJson{"l1"}));
  // The time recorded for status 2 is the one in the request, so the tracking entry is rewritten
  // together with the order.
  EXPECT_EQ(order["trackingTime"], (TJson{{"2", body["time"]}}));
  EXPECT_EQ(order["metaInfo"]["statusActors"], (TJson{{"2", shop.session.ownerId}}));
  EXPECT_EQ(order["textSearch"], "nh1 giao sang 0900000011 nha moi");
  // The server's own extraInfo keys stay; the client's planted ones do not.
  EXPECT_EQ(order["extraInfo"], TJson::parse(R"({"keep": "k", "moneyFromDebt": 5, "recalls": [1, 2]})"));
  // The answer's lines are the request's, with their products.
  ASSERT_EQ(order["ImportLines"].size(), 1u);
  EXPECT_FALSE(order["ImportLines"][0].contains("lineId"));
  EXPECT_EQ(order["ImportLines"][0]["status"], 2);
  EXPECT_EQ(order["ImportLines"][0]["Product"]["productId"], beer);
  EXPECT_EQ(order["Contact"]["contactId"], supplier);

  auto lines = shop.rows("ImportLines");
  // The query has no filter, so a single row proves that the old line was removed when the new one
  // was written. The changed line id confirms that it is a new row.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0]["lineId"], created["ImportLines"][0]["lineId"]);
  EXPECT_EQ(lines[0]["quantity"], 150);
  auto pays = shop.rows("OrderPays");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["amount"], 1500000);
  // The lowered payment remembers what it was first made for: the amount drops to 1,500,000 and
  // originAmount stays at 2,000,000.
  EXPECT_EQ(pays[0]["originAmount"], 2000000);
  // The quantity still to arrive follows the lines: 150 − 200 = −50.
  EXPECT_EQ(read_json_f64(shop.shop_row()["noQuantityArriving"]) - arriving, -50);
}

TEST(ImportOrderUpdate, PaymentsFallInTheirStoredOrder) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000012");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 100, 10}}))["orderId"];
  // The order is created unpaid, then given 1000 as paid and two payments of 600 and 400 that add
  // up to it. This gives the reduction more than one row to work on.
  shop.set_order(id, {{"moneyPay", 1000}});
  for (int amount : {600, 400}) {
    shop.insert("OrderPays", {{"shopId", shop.session.shopId},
                              {"orderId", id},
                              {"amount", amount},
                              {"typeOfMoneyId", "cash"},
                              {"referName", "Import_Order"}});
  }
  auto amounts = [&] {
    std::vector<std::pair<Json, Json>> out;
    for (const Json& pay : shop.rows("OrderPays")) out.emplace_back(pay["amount"], pay["originAmount"]);
    return out;
  };
  using Pays = std::vector<std::pair<Json, Json>>;
  // Each pair is the new quantity and the refund. At a price of 10 the totals are 700 and 500, so
  // the refunds are 1000 − 700 = 300 and 700 − 500 = 200.
  const std::pair<double, double> steps[] = {{70, 300}, {50, 200}};
  // The later payment gives way first. A cut of 300 takes 400 to 100, then a cut of 200 takes that
  // 100 to 0 and the other 100 from the 600. A payment lowered to 0 keeps its row, and
  // originAmount does not move on the second cut.
  const Pays expected[] = {{{600, 600}, {100, 400}}, {{500, 600}, {0, 400}}};
  for (int i = 0; i < 2; ++i) {
    TJson body = update_body(shop.order_body(supplier, {{beer, steps[i].first, 10}}), id);
    body["refundData"] = {{"moneyPay", steps[i].second}, {"typeOfMoneyId", "cash"}};
    TJson reply = shop.put("/importOrder/update", body);
    ASSERT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    EXPECT_EQ(reply["order"]["moneyPay"], steps[i].first * 10);
    EXPECT_EQ(amounts(), expected[i]);
  }
  // A total that does not fall leaves the payments as they are.
  TJson same = update_body(shop.order_body(supplier, {{beer, 60, 10}}), id);
  // The total of 60 × 10 = 600 is above the 500 still paid, so no refundData is needed and the
  // request is accepted without it.
  ASSERT_EQ(shop.put("/importOrder/update", same).value("error", TJson("?")), nullptr);
  EXPECT_EQ(amounts(), expected[1]);
}

TEST(ImportOrderUpdate, RefusesOrdersItMayNotChange) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  const std::string supplier = shop.add_supplier("Nhà", "0900000013");
  const std::string gone = shop.add_supplier("Nghỉ", "0900000014", {{"active", false}});
  const TJson create = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}));
  const std::string id = create["orderId"];
  const TJson body = update_body(shop.order_body(supplier, {{beer, 2, 10}}), id);
  // This order could be updated if it belonged to the session's shop. It is refused with the same
  // message as an unknown id, so nothing reveals that it exists.
  const Json other = shop.insert("ImportOrders", {{"shopId", "other-shop"}, {"status", 2}, {"kindOfOrder", 1}});

  auto refused = [&](const TJson& request) { return shop.put("/importOrder/update", request); };
  // Each variant copies the valid body and changes one field, so the message can be traced to that
  // field.
  TJson unknown = body;
  unknown["orderId"] = "no-such-order";
  EXPECT_EQ(refused(unknown), refusal("Không tồn tại đơn hàng"));
  TJson foreign = body;
  foreign["orderId"] = other["orderId"];
  EXPECT_EQ(refused(foreign), refusal("Không tồn tại đơn hàng"));
  TJson no_time = body;
  no_time["time"] = nullptr;
  EXPECT_EQ(refused(no_time), refusal(kValidateMessage));
  TJson inactive = body;
  inactive["contactId"] = gone;
  EXPECT_EQ(refused(inactive), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"));

  // A stored line whose product has gone refuses, even when the new lines
  // no longer name it.
  shop.update("Products", {{"active", false}}, {F::Eq("productId", beer)});
  // The new lines name water, which is active, so the refusal can come from nothing but the beer
  // in the stored line.
  EXPECT_EQ(refused(update_body(shop.order_body(supplier, {{water, 1, 10}}), id)),
            refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  // The product is made active again, or the status checks below could meet this refusal instead
  // of their own.
  shop.update("Products", {{"active", true}}, {F::Eq("productId", beer)});

  for (int status : {1, 3, 7}) {
    shop.set_order(id, {{"status", status}});
    EXPECT_EQ(refused(body), refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại")) << status;
  }
  // The debt-offset guard runs before the status check.
  shop.set_order(id, {{"status", 1}, {"extraInfo", {{"moneyFromDebt", 50000}}}});
  const Json debt = shop.insert(
      "PayBooks",
      {{"shopId", shop.session.shopId}, {"referFromId", id}, {"type", 2}, {"aliveStatus", 1}, {"amount", 50000}});
  // The clearing names the debt entry in payForIds and belongs to a different order, which is what
  // makes the debt count as in use.
  shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                           {"type", 33},
                           {"aliveStatus", 1},
                           {"orderId", "another-order"},
                           {"payForIds", {debt["payBookId"]}}});
  EXPECT_EQ(refused(body), refusal("Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng "
                                   "khác. Hãy hủy chứng từ sử dụng khoản nợ trước."));
  // After the whole series the first line is still there under its first id, so none of the
  // refused updates had begun to replace the lines.
  EXPECT_EQ(shop.rows("ImportLines").size(), 1u);
  EXPECT_EQ(shop.rows("ImportLines")[0]["lineId"], create["ImportLines"][0]["lineId"]);
}

TEST(ImportOrderUpdate, RecallInfoFollowsTheShopsSetting) {
  ImportShop shop;
  const std::string crate = shop.add_product("Két");
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  // The recall links beer to the crate product. An order for 3 beers therefore stores recall info
  // under the crate's id with a quantity of 3.
  shop.update("Products", {{"recallId", crate}}, {F::Eq("productId", beer)});
  const std::string supplier = shop.add_supplier("Nhà", "0900000015");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 3, 10}}))["orderId"];
  const Json recall = shop.order_row(id)["extraInfo"]["needRecallInfo"];
  ASSERT_EQ(recall[crate]["quantity"], 3);

  // Recall by hand: the stored info is carried over when the body has none.
  shop.set_shop({{"saleSettings", {{"manualRecall", true}}}});
  // The new line is water, which has no recall. Info built from the lines would be empty, so
  // finding the stored one afterwards shows that it was carried over.
  TJson body = update_body(shop.order_body(supplier, {{water, 1, 10}}), id);
  ASSERT_EQ(shop.put("/importOrder/update", body).value("error", TJson("?")), nullptr);
  EXPECT_EQ(shop.order_row(id)["extraInfo"], (Json{{"needRecallInfo", recall}}));

  // Built from the lines otherwise, and removed when no product has a recall.
  shop.set_shop({{"saleSettings", {{"manualRecall", false}}}});
  // The same body is sent again and just the shop's setting differs, so the setting alone explains
  // the change. The key is removed altogether, which leaves an empty object and not a null entry.
  ASSERT_EQ(shop.put("/importOrder/update", body).value("error", TJson("?")), nullptr);
  EXPECT_EQ(shop.order_row(id)["extraInfo"], Json::object());
}

}  // namespace
