// PUT /rentOrder/processCompleteWithRecall/{orderId} on rentals booked and
// picked up through the routes: recall carriers, reduced-value goods and
// goods brought back in excess as an "HT-" return order, the stock of each
// product after each step, the settlement table, the refusals that write
// nothing, and the two payloads in their order.
#include <gtest/gtest.h>

#include <regex>

#include "event_recorder.hpp"
#include "modules/rent_order/rent_complete_recall.hpp"
#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kRecallBackAt = "2024-05-07T03:05:00.000Z";

TJson recall_item(const std::string& product, const TJson& quantity, const TJson& price) {
  return {{"productId", product}, {"itemQuantity", quantity}, {"price", price}, {"unit", nullptr}};
}

TJson recall_body(double handed, double fee, const TJson& recalls, const TJson& extra = TJson::object()) {
  TJson body = RentMoveShop::complete_body(handed, fee, {{"recalls", recalls}, {"time", kRecallBackAt}});
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

struct RecallShop : RentMoveShop {
  // A hanger that comes back in place of the dress, a dress that carries
  // it, and a hat that loses its value on rent.
  std::string hanger = product("Móc", 10, 2000);
  std::string dress = product("Váy", 5, 40000, {{"recallId", hanger}});
  std::string hat = product("Nón", 5, 10000, {{"hasReducedValue", true}});

  TJson complete_recall(const std::string& id, const TJson& body) {
    return put("/rentOrder/processCompleteWithRecall/" + id, body);
  }
  // A rental of the lines, paid `deposit` at booking, picked up.
  std::string rented_out(const std::vector<TJson>& lines, double deposit) {
    const std::string id = rented(booking(lines, deposit))["orderId"];
    picked_up(id);
    return id;
  }
  // One hat of 1.000.000, paid `paid`.
  std::string hat_out(double paid) { return rented_out({CreateShop::line(hat, 1, 1000000)}, paid); }
};

TEST(RentCompleteRecall, BringsTheRecallProductBackAndRecordsTheExcess) {
  RecallShop shop;
  // The dress twice (1 and 2) and a hat: netAmount 1.000.000, paid in full.
  const std::string id = shop.rented_out({CreateShop::line(shop.dress, 1, 300000),
                                          CreateShop::line(shop.dress, 2, 300000),
                                          CreateShop::line(shop.hat, 1, 100000)},
                                         1000000);
  EXPECT_EQ(shop.stock_of(shop.dress), 2);
  EXPECT_EQ(shop.stock_of(shop.hat), 4);
  EXPECT_EQ(shop.stock_of(shop.hanger), 10);

  // Two more hangers brought back at 15.000: t = 30.000, all handed back.
  const TJson recalls = TJson::array({recall_item(shop.hanger, "2", 15000)});
  const TJson answer = shop.complete_recall(id, recall_body(30000, 0, recalls, {{"noteImages", {"a.jpg"}}}));
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(answer["time"], kRecallBackAt);

  // The dresses and the hat stay out; 2 hangers come back with the return
  // and 3 in place of the three dresses of both lines.
  EXPECT_EQ(shop.stock_of(shop.dress), 2);
  EXPECT_EQ(shop.stock_of(shop.hat), 4);
  EXPECT_EQ(shop.stock_of(shop.hanger), 15);

  const Json order = shop.order(id);
  EXPECT_EQ(order["statusOfOrder"], 5);
  EXPECT_EQ(order["receivedTime"], kRecallBackAt);
  EXPECT_EQ(order["trackingTime"]["5"], kRecallBackAt);
  EXPECT_EQ(order["metaInfo"]["statusActors"]["5"], shop.session.ownerId);
  EXPECT_EQ(order["netAmount"], 1000000);
  EXPECT_EQ(order["moneyPay"], 1000000);
  EXPECT_EQ(order["moneyFromCustomer"], 970000);
  EXPECT_EQ(order["noteImages"], Json::array({"a.jpg"}));
  const Json& extra = order["extraInfo"];
  EXPECT_EQ(extra["needReturnMoney"], 30000);
  EXPECT_EQ(extra["moneyComplete"], 30000);
  EXPECT_EQ(extra["mapTypeOfMoney"]["moneyComplete"], kCashMoney);
  EXPECT_EQ(extra["recalls"], Json::parse(recalls.dump()));
  EXPECT_EQ(extra["moneyFromRecall"], 30000);
  for (const Json& line : shop.lines_of(id)) EXPECT_EQ(line["orderStatus"], 5);

  const Json ret = shop.order(extra["returnOrderId"].get<std::string>());
  EXPECT_TRUE(std::regex_match(ret["orderCode"].get<std::string>(), std::regex("HT-[A-Z]{6}"))) << ret.dump();
  EXPECT_EQ(ret["kindOfOrder"], -1);
  EXPECT_EQ(ret["statusOfOrder"], 7);
  EXPECT_EQ(ret["parentId"], nullptr);
  EXPECT_EQ(ret["contactId"], shop.customer);
  EXPECT_EQ(ret["time"], kRecallBackAt);
  EXPECT_EQ(ret["trackingTime"], (Json{{"7", kRecallBackAt}}));
  EXPECT_EQ(ret["note"], "Khách trả lại hàng thừa");
  for (const char* amount : {"productAmount", "netAmount", "moneyPay"}) EXPECT_EQ(ret[amount], 30000) << amount;
  EXPECT_EQ(ret["moneyCost"], 4000);
  EXPECT_EQ(ret["moneyProfit"], 26000);
  EXPECT_EQ(ret["noProduct"], 1);
  EXPECT_EQ(ret["noQuantity"], 2);
  EXPECT_EQ(ret["typeOfMoneyIds"], Json::array({kCashMoney}));
  EXPECT_EQ(ret["extraInfo"],
            (Json{{"moneyFromRecall", 30000}, {"referId", id}, {"referName", "Rent_Order"}}));
  const std::vector<Json> lines = shop.lines_of(ret["orderId"].get<std::string>());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["orderStatus"], 7);
  EXPECT_EQ(lines[0]["kindOfOrder"], -1);
  EXPECT_EQ(lines[0]["quantity"], 2);
  EXPECT_EQ(lines[0]["priceReal"], 15000);
  EXPECT_EQ(lines[0]["productAmount"], 30000);
  EXPECT_EQ(lines[0]["contactId"], shop.customer);

  EXPECT_EQ(shop.complete_recall(id, recall_body(0, 0, TJson::array()))["ms"], kBadStatus);
}

TEST(RentCompleteRecall, SettlesWithoutRecallsAndPartPayments) {
  RecallShop shop;
  struct Case {
    const char* name;
    double paid, handed, fee;
    double owed_back, from_customer;
  };
  // A hat of 1.000.000; no recalls, so t = paid - fee - net.
  const Case cases[] = {
      {"part handed back", 1200000, 50000, 0, 200000, 1150000},
      {"nothing handed back", 1200000, 0, 0, 200000, 1200000},
      {"owed, part collected", 1000000, 20000, 50000, -50000, 1020000},
      {"owed, collected in full", 1000000, 50000, 50000, -50000, 1050000},
      {"exact", 1000000, 0, 0, 0, 1000000},
  };
  for (const Case& c : cases) {
    const std::string id = shop.hat_out(c.paid);
    const TJson answer = shop.complete_recall(id, recall_body(c.handed, c.fee, TJson::array()));
    ASSERT_TRUE(ok(answer)) << c.name << answer.dump();
    const Json order = shop.order(id);
    EXPECT_EQ(order["statusOfOrder"], 5) << c.name;
    EXPECT_EQ(order["netAmount"], 1000000 + c.fee) << c.name;
    EXPECT_EQ(order["otherFee"], c.fee) << c.name;
    EXPECT_EQ(order["moneyPay"], 1000000 + c.fee) << c.name;
    EXPECT_EQ(order["moneyFromCustomer"], c.from_customer) << c.name;
    EXPECT_EQ(order["extraInfo"]["needReturnMoney"], c.owed_back) << c.name;
    EXPECT_FALSE(order["extraInfo"].contains("returnOrderId")) << c.name;
    EXPECT_FALSE(order["extraInfo"].contains("recalls")) << c.name;
  }
  EXPECT_EQ(shop.stock_of(shop.hat), 0);
  EXPECT_EQ(shop.rows("SellOrders", {StoreFilter::Eq("kindOfOrder", -1)}).size(), 0u);
}

TEST(RentCompleteRecall, RefusalsWriteNothing) {
  RecallShop shop;
  const std::string dress = shop.product("Áo", 5, 40000);
  const std::string back = shop.hat_out(1200000);
  const std::string owed = shop.hat_out(1000000);
  const std::string plain = shop.rented_out({CreateShop::line(dress, 1, 1000000)}, 1000000);
  const std::string booked = shop.rented(shop.booking({CreateShop::line(shop.hat, 1, 1000000)}, 0))["orderId"];
  const std::string gone = shop.product("Khăn", 5, 1000);
  const std::string sale = shop.created(shop.sale(shop.customer, {CreateShop::line(shop.hat, 1, 150000)}))["orderId"];
  shop.set("SellOrders", "orderId", sale, {{"statusOfOrder", 4}});
  shop.set("SellOrders", "orderId", back, {{"changeStatusTime", "2024-05-07T03:05:30.000Z"}});
  shop.set("Products", "productId", gone, {{"active", false}});
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", false}}}});
  const std::string early = "Thời gian trả đồ không được sớm hơn thời gian giao đồ cho khách";
  const TJson none = TJson::array();
  const TJson one = TJson::array({recall_item(shop.hanger, 1, 5000)});

  const RentRefusal cases[] = {
      {"a sale", sale, recall_body(0, 0, none), kNoOrder},
      {"still booked", booked, recall_body(0, 0, none), kBadStatus},
      {"no recall goods", plain, recall_body(0, 0, none),
       "Đơn không có sản phẩm thu hồi / giảm giá trị / hàng chứa, không thể dùng luồng \"Hoàn thành kèm thu hồi\". "
       "Vui lòng dùng hoàn thành thường."},
      {"a minute before the pickup", back, recall_body(0, 0, none, {{"time", "2024-05-07T03:04:59.000Z"}}), early},
      {"more than owed back", back, recall_body(200001, 0, none),
       "Số tiền trả khách (200.001đ) vượt quá số cần trả (200.000đ)"},
      {"owed back beyond what was paid", owed, recall_body(0, 0, TJson::array({recall_item(shop.hanger, 2.5, 500000)})),
       "Số cần trả khách (1.250.000đ) vượt quá số tiền khách đã đặt cọc (1.000.000đ)"},
      {"more than owed collected", owed, recall_body(60000, 50000, none),
       "Số tiền thu thêm (60.000đ) vượt quá số cần thu thêm (50.000đ)"},
      {"a recall item without price", back, recall_body(0, 0, TJson::array({{{"productId", shop.hanger}, {"itemQuantity", 1}}})),
       "Dữ liệu không hợp lệ"},
      {"a recall item without quantity", back, recall_body(0, 0, TJson::array({{{"productId", shop.hanger}, {"price", 1}}})),
       "Dữ liệu không hợp lệ"},
      {"a recall quantity of 0", back, recall_body(0, 0, TJson::array({recall_item(shop.hanger, "0", 1)})),
       "Dữ liệu không hợp lệ"},
      {"a recall that is no object", back, recall_body(0, 0, TJson::array({1})), "Dữ liệu không hợp lệ"},
      {"a recalled product gone", back, recall_body(0, 0, TJson::array({recall_item(gone, 1, 1000)})), "Khăn"},
      {"no recalls", back,
       [&] {
         TJson b = recall_body(0, 0, one);
         b.erase("recalls");
         return b;
       }(),
       "Dữ liệu không hợp lệ"},
  };
  const auto before = shop.snapshot();
  for (const RentRefusal& c : cases) {
    const TJson answer = shop.complete_recall(c.id, c.body);
    EXPECT_EQ(answer["error"], "ERROR") << c.name << answer.dump();
    EXPECT_NE(answer.value("ms", "").find(c.ms), std::string::npos) << c.name << answer.dump();
  }
  EXPECT_EQ(shop.snapshot(), before);

  // Billed by the minute, the same minute passes; billed by the day, the
  // local day decides: the evening before refuses, local midnight passes.
  EXPECT_TRUE(ok(shop.complete_recall(back, recall_body(0, 0, none, {{"time", "2024-05-07T03:05:10.000Z"}}))));
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", true}}}});
  shop.set("SellOrders", "orderId", owed, {{"changeStatusTime", "2024-05-07T02:40:30.000Z"}});
  EXPECT_EQ(shop.complete_recall(owed, recall_body(0, 0, none, {{"time", "2024-05-06T16:59:00.000Z"}}))["ms"], early);
  EXPECT_TRUE(ok(shop.complete_recall(owed, recall_body(0, 0, none, {{"time", "2024-05-06T17:00:00.000Z"}}))));
}

TEST(RentCompleteRecall, RaisesTheReturnBeforeTheCompletion) {
  RecallShop shop;
  const std::string id = shop.rented_out({CreateShop::line(shop.dress, 2, 500000)}, 1000000);
  const Session session{shop.session.shopId, shop.session.ownerId};
  DbConn conn = open_server_db(*shop.server);
  recorded_events().clear();
  {
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx.has_value());
    const TJson body = recall_body(5000, 0, TJson::array({recall_item(shop.hanger, 1, 5000)}), {{"employeeId", 7}});
    auto done = complete_rent_with_recall(conn, session, RentOrderRequest{id, Json::parse(body.dump())},
                                          std::span<const EventListener>(kRecorder));
    ASSERT_TRUE(done.has_value()) << done.error().text();
    ASSERT_TRUE(tx->commit().has_value());
  }
  ASSERT_EQ(recorded_events().size(), 2u);
  const auto& [return_name, returned] = recorded_events()[0];
  EXPECT_EQ(return_name, "Create_Return_Order");
  EXPECT_EQ(payload_keys(returned), (std::vector<std::string>{"returnOrder", "customer", "shop", "mapProducts",
                                                      "inventoryData", "contextData"}));
  EXPECT_EQ(returned["returnOrder"]["extraInfo"]["referId"], id);
  EXPECT_EQ(returned["returnOrder"]["SellLines"][0]["Product"]["productId"], shop.hanger);
  EXPECT_EQ(returned["inventoryData"]["c-Móc"]["changeQuantity"], 1);

  const auto& [complete_name, complete] = recorded_events()[1];
  EXPECT_EQ(complete_name, "Process_Complete_Rent_Order");
  EXPECT_EQ(payload_keys(complete), (std::vector<std::string>{"moneyPayAfter", "order", "contactId", "customer", "time",
                                                      "needReturnMoney", "moneyComplete", "typeOfMoneyId", "employeeId",
                                                      "mapProducts", "shopId", "newStatus", "oldStatus",
                                                      "inventoryData", "shop", "contextData", "rewardPoint"}));
  EXPECT_EQ(complete["employeeId"], "7");
  EXPECT_EQ(complete["oldStatus"], 4);
  EXPECT_EQ(complete["order"]["statusOfOrder"], 4);
  EXPECT_EQ(complete["needReturnMoney"], 5000);
  // The dress does not come back; two hangers do, in its place.
  EXPECT_FALSE(complete["inventoryData"].contains("c-Váy")) << complete["inventoryData"].dump();
  EXPECT_EQ(complete["inventoryData"]["c-Móc"]["changeQuantity"], 2);
  EXPECT_EQ(complete["inventoryData"]["c-Móc"]["noInventoryAfter"], 12);
  EXPECT_TRUE(complete["mapProducts"].contains(shop.hanger));
}

}  // namespace
