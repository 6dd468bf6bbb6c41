// The payloads of kPayOrder and kCancelPayData as the order-payment
// operations raise them, watched in process through a recording listener:
// keys in order and the values the listeners rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "event_recorder.hpp"
#include "modules/sell_order/order_pay.hpp"
#include "modules/sell_order/order_pay_delete.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

struct OrderPayEvents : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}}};
  Session session{"S", "OWNER"};
  Json contact;
  Json order;
  Json debt;

  void SetUp() override {
    recorded_events().clear();
    contact = insert("Contacts", {{"shopId", "S"}, {"fullName", "Lan"}, {"active", true}});
    order = insert("SellOrders", {{"shopId", "S"},
                                  {"contactId", contact["contactId"]},
                                  {"statusOfOrder", 5},
                                  {"kindOfOrder", 1},
                                  {"netAmount", 100000},
                                  {"moneyPay", 0},
                                  {"time", "2024-05-01T00:00:00.000Z"}});
    debt = insert("PayBooks", {{"shopId", "S"},
                               {"contactId", contact["contactId"]},
                               {"type", 2},
                               {"referFromId", order["orderId"]},
                               {"referFromName", "Sell_Order"},
                               {"amount", 100000},
                               {"remain", 100000},
                               {"paid", 0},
                               {"time", "2024-05-01T00:00:00.000Z"}});
  }
  Json insert(const char* table, const Json& row) {
    auto stored = insert_row(db.conn, table, row);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().text());
    return stored ? *stored : Json();
  }
};

TEST_F(OrderPayEvents, PayOrderPayload) {
  const Json body = {{"orderId", order["orderId"]},
                     {"typeOfMoneyId", "cash"},
                     {"moneyPay", 40000},
                     {"orderName", "Sell_Order"},
                     {"time", "2024-05-02T00:00:00.000Z"}};
  auto reply = take_order_payment(db.conn, session, body, kRecorder);
  ASSERT_TRUE(reply) << reply.error().text();
  ASSERT_EQ(recorded_events().size(), 1u);
  EXPECT_EQ(recorded_events()[0].name, "Pay_Order");
  const Json& p = recorded_events()[0].payload;
  EXPECT_EQ(payload_keys(p),
            (std::vector<std::string>{"moneyNeedPay", "typeOfMoneyId", "moneyPay", "time", "order", "employeeId",
                                      "shop", "orderName", "customer", "contextData", "payBook"}));
  EXPECT_EQ(p["moneyNeedPay"], 100000);
  EXPECT_EQ(p["moneyPay"], 40000);
  EXPECT_EQ(p["time"], "2024-05-02T00:00:00.000Z");
  EXPECT_EQ(p["order"]["moneyPay"], 0);  // as read before the payment
  EXPECT_EQ(p["employeeId"], "OWNER");
  EXPECT_EQ(p["shop"]["shopId"], "S");
  EXPECT_EQ(p["customer"]["contactId"], contact["contactId"]);
  EXPECT_EQ(p["contextData"], (Json{{"shopId", "S"}, {"employeeId", "OWNER"}}));
  EXPECT_EQ(p["payBook"]["payBookId"], debt["payBookId"]);
}

TEST_F(OrderPayEvents, CancelPayDataPayloadOfAPayBookPayment) {
  const Json pay = insert("OrderPays", {{"shopId", "S"},
                                        {"orderId", order["orderId"]},
                                        {"amount", 40000},
                                        {"time", "2024-05-02T00:00:00.000Z"},
                                        {"payType", 3},
                                        {"referName", "Sell_Order"}});
  const Json payment = insert("PayBooks", {{"shopId", "S"},
                                           {"contactId", contact["contactId"]},
                                           {"type", 22},
                                           {"amount", 40000},
                                           {"time", "2024-05-02T07:00:00+07:00"},
                                           {"payForIds", {debt["payBookId"]}},
                                           {"mapAmount", {{debt["payBookId"].get<std::string>(), 40000}}}});
  ASSERT_TRUE(update_rows(db.conn, "PayBooks", Json{{"paid", 40000}, {"remain", 60000}},
                          {StoreFilter::Eq("payBookId", debt["payBookId"])}));

  auto reply = delete_order_pay(db.conn, session, Json{{"orderPayId", pay["orderPayId"]}}, kRecorder);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(*reply, Json::object());
  ASSERT_EQ(recorded_events().size(), 1u);
  EXPECT_EQ(recorded_events()[0].name, "Cancel_Pay_Data");
  const Json& p = recorded_events()[0].payload;
  EXPECT_EQ(payload_keys(p), (std::vector<std::string>{"payBook", "mapRelatePayBook", "contextData", "orderPaysToCancel"}));
  EXPECT_EQ(p["payBook"]["payBookId"], payment["payBookId"]);
  const std::string debt_id = debt["payBookId"];
  EXPECT_EQ(p["mapRelatePayBook"][debt_id]["remain"], 60000);  // as read before it was restored
  EXPECT_EQ(p["contextData"], (Json{{"shopId", "S"}, {"employeeId", "OWNER"}}));
  EXPECT_EQ(p["orderPaysToCancel"][debt_id]["payment"]["orderPayId"], pay["orderPayId"]);
  EXPECT_EQ(p["orderPaysToCancel"][debt_id]["payments"].size(), 1u);

  auto restored = select_row_by_pk(db.conn, "PayBooks", debt_id);
  EXPECT_EQ((**restored)["remain"], 100000);
  EXPECT_EQ((**restored)["paid"], 0);
  EXPECT_FALSE(*select_row_by_pk(db.conn, "PayBooks", payment["payBookId"].get<std::string>()));
  // The order payment is left to the listeners of the event.
  EXPECT_TRUE(*select_row_by_pk(db.conn, "OrderPays", pay["orderPayId"].get<std::string>()));
}

}  // namespace
