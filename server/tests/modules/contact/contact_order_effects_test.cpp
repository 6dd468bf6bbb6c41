// What new orders and status changes leave on the customer besides counters
// and points: promotion use counts, the buying period and the return
// reminder (copied, or automatic in modes 1 and 2 on local days at UTC+7),
// and the last completed order with its products, rebuilt when it is
// cancelled.
#include <gtest/gtest.h>

#include "listener_fixture.hpp"
#include "modules/contact/return_reminder.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

class OrderEffects : public ContactListenerTest {
 protected:
  void SetUp() override {
    ContactListenerTest::SetUp();
    add_contact("c1");
  }
  void set_contact(const std::string& id, const Json& changes) {
    ASSERT_TRUE(update_rows(conn, "Contacts", changes, {StoreFilter::Eq("contactId", id)}));
  }
  static Json order(const char* time, int status = 1) {
    return {{"orderId", "O1"}, {"contactId", "c1"}, {"statusOfOrder", status}, {"time", time}};
  }
};

TEST_F(OrderEffects, PromotionCountsFollowCancellationsAndRestores) {
  struct Case {
    Json stored;  // countUsedPromotion before
    int old_status, new_status;
    Json expected;
  };
  const Case cases[] = {
      {{{"P1", 2}}, 4, 6, {{"P1", 1}}},   {{{"P1", 2}}, 5, 6, {{"P1", 1}}},
      {{{"P1", "3"}}, 4, 6, {{"P1", 2}}},                                       // a text count is lowered to a number
      {{{"P1", 0}}, 4, 6, {{"P1", 0}}},                                         // never below 0
      {{{"P2", 1}}, 4, 6, {{"P2", 1}}},                                         // no entry: nothing
      {{{"P1", 2}}, 6, 6, {{"P1", 2}}},   {Json::object(), 6, 4, {{"P1", 1}}},  // restored
  };
  for (const Case& c : cases) {
    set_contact("c1", {{"countUsedPromotion", c.stored}});
    Json o = order("2025-01-01T00:00:00.000Z", c.old_status);
    o["promotionId"] = "P1";
    emit("Change_Status_Sell_Order", {{"order", o}, {"oldStatus", c.old_status}, {"newStatus", c.new_status}});
    EXPECT_EQ(contact("c1")["countUsedPromotion"], c.expected)
        << c.stored.dump() << " " << c.old_status << "->" << c.new_status;
  }
  // A new sale and a new rental each count their promotion once.
  set_contact("c1", {{"countUsedPromotion", Json::object()}});
  Json o = order("2025-01-01T00:00:00.000Z");
  o["promotionId"] = "P1";
  emit("Create_Sell_Order", {{"order", o}});
  emit("Create_Rent_Order", {{"order", o}});
  EXPECT_EQ(contact("c1")["countUsedPromotion"], (Json{{"P1", 2}}));
}

TEST_F(OrderEffects, RentAndSaleEditsMoveThePromotion) {
  add_contact("c2");
  set_contact("c1", {{"countUsedPromotion", {{"P1", 1}}}});
  Json old_order = {{"contactId", "c1"}, {"promotionId", "P1"}};
  Json new_order = {{"contactId", "c2"}, {"promotionId", "P1"}};
  emit("Update_Rent_Order", {{"oldOrder", old_order}, {"newOrder", new_order}});
  EXPECT_EQ(contact("c1")["countUsedPromotion"], (Json{{"P1", 0}}));
  EXPECT_EQ(contact("c2")["countUsedPromotion"], (Json{{"P1", 1}}));

  // Same customer: P1 down, P2 up, in one write; P1 to P1 writes nothing.
  new_order = {{"contactId", "c2"}, {"promotionId", "P2"}};
  emit("Update_Sell_Order", {{"oldOrder", {{"contactId", "c2"}, {"promotionId", "P1"}}}, {"newOrder", new_order}});
  EXPECT_EQ(contact("c2")["countUsedPromotion"], (Json{{"P1", 0}, {"P2", 1}}));
  emit("Update_Rent_Order", {{"oldOrder", new_order}, {"newOrder", new_order}});
  EXPECT_EQ(contact("c2")["countUsedPromotion"], (Json{{"P1", 0}, {"P2", 1}}));

  // No new customer, stored or carried: the old one is left alone.
  emit("Update_Rent_Order",
       {{"oldOrder", {{"contactId", "c2"}, {"promotionId", "P2"}}}, {"newOrder", {{"contactId", "nobody"}}}});
  EXPECT_EQ(contact("c2")["countUsedPromotion"], (Json{{"P1", 0}, {"P2", 1}}));
}

TEST_F(OrderEffects, LocalDaysStartAtMidnightUtcPlusSeven) {
  const std::pair<const char*, const char*> cases[] = {
      {"2025-01-31T18:00:00.000Z", "2025-01-31T17:00:00.000Z"},
      {"2025-01-31T16:59:59.999Z", "2025-01-30T17:00:00.000Z"},
      {"2025-01-31T17:00:00.000Z", "2025-01-31T17:00:00.000Z"},
      {"1969-12-31T10:00:00.000Z", "1969-12-30T17:00:00.000Z"},  // before 1970: the floor, not the truncation
  };
  for (const auto& [time, start] : cases)
    EXPECT_EQ(millis_to_iso_text(local_day_start_millis(*time_value_to_millis(Json(time)))), start) << time;
}

TEST_F(OrderEffects, BuyingPeriodAndAutomaticReminder) {
  struct Case {
    const char* what;
    Json contact;   // lastVisited, buyingPeriod
    Json settings;  // saleSettings
    const char* time;
    Json period;  // buyingPeriod after
    Json remind;  // remindTimeReturn after
  };
  const char* last = "2025-01-01T03:00:00.000Z";
  const Case cases[] = {
      {"first purchase, mode 1, default period",
       {{"lastVisited", nullptr}},
       {{"remindAuto", 1}},
       "2025-01-31T18:00:00.000Z",
       nullptr,
       "2025-04-01T17:00:00.000Z"},
      {"mode 2 uses the new buying period",
       {{"lastVisited", last}},
       {{"remindAuto", 2}},
       "2025-01-11T20:00:00.000Z",
       11,
       "2025-01-22T17:00:00.000Z"},
      {"mode 1 with a period of 7 days",
       {{"lastVisited", last}},
       {{"remindAuto", 1}, {"defaultPeriod", 7}},
       "2025-01-11T20:00:00.000Z",
       11,
       "2025-01-18T17:00:00.000Z"},
      {"same local day: the stored period drives mode 2",
       {{"lastVisited", last}, {"buyingPeriod", 4}},
       {{"remindAuto", 2}},
       "2025-01-01T16:00:00.000Z",
       4,
       "2025-01-04T17:00:00.000Z"},
      {"same local day without a stored period: no reminder",
       {{"lastVisited", last}},
       {{"remindAuto", 2}},
       "2025-01-01T16:00:00.000Z",
       nullptr,
       nullptr},
      {"before the last visit, mode 1",
       {{"lastVisited", last}},
       {{"remindAuto", 1}},
       "2024-12-01T00:00:00.000Z",
       nullptr,
       nullptr},
      {"before the last visit, mode 2",
       {{"lastVisited", last}, {"buyingPeriod", 4}},
       {{"remindAuto", 2}},
       "2024-12-01T00:00:00.000Z",
       4,
       nullptr},
      {"no mode: a period but no reminder",
       {{"lastVisited", last}},
       Json::object(),
       "2025-01-11T20:00:00.000Z",
       11,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json reset = c.contact;
    if (!reset.contains("buyingPeriod")) reset["buyingPeriod"] = nullptr;
    reset["remindTimeReturn"] = nullptr;
    set_contact("c1", reset);
    set_shop({{"saleSettings", c.settings}});
    emit("Create_Sell_Order", {{"order", order(c.time)}});
    const Json row = contact("c1");
    EXPECT_EQ(row["buyingPeriod"], c.period);
    EXPECT_EQ(row["remindTimeReturn"], c.remind);
  }
}

TEST_F(OrderEffects, AReminderTheOrderCarriesIsCopiedWhateverTheMode) {
  set_shop({{"saleSettings", {{"remindAuto", 1}}}});
  Json o = order("2025-01-31T18:00:00.000Z");
  o["extraInfo"] = {{"remindTimeReturn", "2025-03-01"}};
  set_contact("c1", {{"remindNote", "cũ"}});
  emit("Create_Sell_Order", {{"order", o}});
  // The copied value is stored as the store keeps dates: local midnight.
  EXPECT_EQ(contact("c1")["remindTimeReturn"], "2025-02-28T17:00:00.000Z");
  EXPECT_EQ(contact("c1")["remindNote"], nullptr);

  // A rental copies its reminder but never makes one.
  add_contact("c2");
  o["contactId"] = "c2";
  o["extraInfo"] = {{"remindTimeReturn", "2025-05-05"}, {"remindNote", "Trả đồ"}};
  emit("Create_Rent_Order", {{"order", o}});
  EXPECT_EQ(contact("c2")["remindTimeReturn"], "2025-05-04T17:00:00.000Z");
  EXPECT_EQ(contact("c2")["remindNote"], "Trả đồ");
  add_contact("c3");
  o["contactId"] = "c3";
  o["extraInfo"] = {{"remindTimeReturn", ""}};
  emit("Create_Rent_Order", {{"order", o}});
  EXPECT_EQ(contact("c3")["remindTimeReturn"], nullptr);
}

TEST_F(OrderEffects, TheLastCompletedSaleIsRecordedAndRebuiltWhenCancelled) {
  store_row("Products", {{"productId", "p1"}, {"shopId", "S"}, {"productName", "Áo"}, {"properties", {{"size", "M"}}}});
  // An older completed sale O0 of c1 stands in the database.
  store_row("SellOrders", {{"orderId", "O0"},
                           {"shopId", "S"},
                           {"contactId", "c1"},
                           {"kindOfOrder", 1},
                           {"statusOfOrder", 5},
                           {"time", "2025-01-01T00:00:00.000Z"}});
  store_row("SellLines", {{"orderLineId", "L0"}, {"orderId", "O0"}, {"productId", "p1"}, {"priceReal", 90}});

  Json o = order("2025-02-01T00:00:00.000Z", 5);
  o["SellLines"] = {{{"productId", "p1"}, {"priceReal", 100}}, {{"productId", "p2"}, {"priceReal", 5}}};
  const Json map = {{"p2", {{"productName", "Mũ"}}}};
  emit("Create_Sell_Order", {{"order", o}, {"mapProducts", map}});
  const Json recorded = {
      {"orderId", "O1"},
      {"time", "2025-02-01T00:00:00.000Z"},
      {"products",
       {{{"productId", "p1"}, {"priceReal", 100}, {"productName", "Áo"}, {"properties", {{"size", "M"}}}},
        {{"productId", "p2"}, {"priceReal", 5}, {"productName", "Mũ"}, {"properties", nullptr}}}}};
  EXPECT_EQ(contact("c1")["lastOrderInfo"], recorded);

  // An older completed sale and an open one leave the record alone.
  Json older = order("2025-01-15T00:00:00.000Z", 5);
  older["orderId"] = "O2";
  emit("Create_Sell_Order", {{"order", older}});
  older["statusOfOrder"] = 1;
  older["time"] = "2025-03-01T00:00:00.000Z";
  emit("Create_Sell_Order", {{"order", older}});
  EXPECT_EQ(contact("c1")["lastOrderInfo"], recorded);

  // Cancelling another order keeps it; cancelling the recorded one rebuilds
  // it from the newest stored completed sale.
  emit("Change_Status_Sell_Order", {{"order", older}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(contact("c1")["lastOrderInfo"], recorded);
  emit("Change_Status_Sell_Order", {{"order", o}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(
      contact("c1")["lastOrderInfo"],
      (Json{{"orderId", "O0"},
            {"time", "2025-01-01T00:00:00.000Z"},
            {"products",
             {{{"productId", "p1"}, {"priceReal", 90}, {"productName", "Áo"}, {"properties", {{"size", "M"}}}}}}}));

  // With no completed sale left, the record becomes the empty object.
  ASSERT_TRUE(delete_rows(conn, "SellOrders", {StoreFilter::Eq("orderId", "O0")}));
  o["orderId"] = "O0";
  emit("Change_Status_Sell_Order", {{"order", o}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(contact("c1")["lastOrderInfo"], Json::object());
}

}  // namespace
