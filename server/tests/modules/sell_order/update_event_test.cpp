// The Update_Sell_Order payload, caught by a listener table of the test's
// own around the edit operation on a synced database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "event_recorder.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/sell_update.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Runs a whole order edit against a seeded database and inspects the event it sends out. EditDb
// stores a shop's contact, product, order, line and payment, and its edit method sends one fixed
// change through update_sell_order_with and the listener table it is given. The recording listener
// puts events in a list shared between tests, which EditDb empties at the end of its setup, so it
// has to be built before the edit under test. The listener here writes to the order and then
// fails, to show that neither reaches the result.
Status refuse(DbConn& conn, const Session&, std::string_view, const Json&) {
  // Its write is undone by the bus; the edit still commits.
  (void)update_rows(conn, "SellOrders", Json{{"note", "listener"}}, {});
  return fail_code("BROKEN");
}
// The order matters: the failing listener comes first, so an event recorded by the second one
// proves that delivery went on.
const EventListener kFailing[] = {{"broken", refuse}, {"test", record_event}};

constexpr const char* kEditTime = "2026-05-07T10:00:00+07:00";

// The starting point is five pens sold and fully paid. The product costs 100 in stock but 90 on
// the line, so a test can tell which of the two costs was used.
struct EditDb : SyncedDb {
  Session session{"shop-1", "owner-1"};
  std::string order;

  // The status is the only thing that differs between the tests: 4 yields a stock change record, 2
  // yields none.
  explicit EditDb(int status) : SyncedDb(Json{{"shopId", "shop-1"}, {"shopName", "Thử"}}) {
    put("Contacts",
        {{"contactId", "c-1"}, {"shopId", "shop-1"}, {"fullName", "An"}, {"active", true}, {"debtFromBuyer", 0}});
    put("Products", {{"productId", "p-1"},
                     {"shopId", "shop-1"},
                     {"productName", "Bút"},
                     {"type", 1},
                     {"classifyId", "k"},
                     {"ratioToBaseUnit", 1},
                     {"priceCost", 100},
                     {"price", 1000},
                     {"enableInventory", true},
                     {"noInventory", 10},
                     {"active", true}});
    // The order goes in before its line and payment because they need the orderId, which is taken
    // from the row the insert returns.
    order = put("SellOrders", {{"shopId", "shop-1"},
                               {"contactId", "c-1"},
                               {"statusOfOrder", status},
                               {"kindOfOrder", 1},
                               {"orderCode", "HD07050001"},
                               {"time", kEditTime},
                               {"productAmount", 5000},
                               {"netAmount", 5000},
                               {"moneyPay", 5000},
                               {"transportFee", 0},
                               {"enableWholeSalePrice", false}})["orderId"];
    put("SellLines", {{"shopId", "shop-1"},
                      {"orderId", order},
                      {"productId", "p-1"},
                      {"quantity", 5},
                      {"priceReal", 1000},
                      {"productAmount", 5000},
                      {"priceCost", 90},
                      {"classifyId", "k"},
                      {"ratioToBaseUnit", 1}});
    put("OrderPays", {{"shopId", "shop-1"}, {"orderId", order}, {"amount", 5000}, {"time", kEditTime}});
    // Drops events left by earlier tests, since the tests below expect exactly one.
    recorded_events().clear();
  }
  // Returns the stored row, so values filled in by the insert can be read back. A failed insert
  // marks the test as failed and returns an empty object.
  Json put(const char* table, const Json& row) {
    auto inserted = insert_row(conn, table, row);
    EXPECT_TRUE(inserted) << table;
    return inserted ? *inserted : Json::object();
  }
  // Three pens instead of five, with the refund of the difference.
  OrderResult edit(std::span<const EventListener> listeners) {
    // The amounts fit together: the order goes from 5000 to 3000, and the refund pays back the
    // 2000 between them.
    Json body = {
        {"orderId", order},
        {"contactId", "c-1"},
        {"enableWholeSalePrice", false},
        {"moneyPromotion", 0},
        {"moneyDiscount", 0},
        {"discountValue", 0},
        {"productAmount", 3000},
        {"netAmount", 3000},
        {"time", kEditTime},
        {"transportFee", 0},
        {"refundData", {{"moneyPay", 2000}, {"typeOfMoneyId", "cash"}}},
        {"SellLines", {{{"productId", "p-1"}, {"quantity", 3}, {"priceReal", 1000}, {"productAmount", 3000}}}}};
    auto request = read_sell_order_update(body);
    EXPECT_TRUE(request);
    return update_sell_order_with(listeners, conn, session, *request);
  }
};

TEST(SellOrderUpdateEvent, PayloadCarriesTheTwelveKeysInOrder) {
  EditDb db(2);
  OrderResult result = db.edit(kRecorder);
  // Both conditions are needed before std::get below: the edit succeeded, and the variant holds
  // the Json alternative.
  ASSERT_TRUE(result && std::holds_alternative<Json>(*result));
  ASSERT_EQ(recorded_events().size(), 1u);
  const auto& [name, payload] = recorded_events()[0];
  EXPECT_EQ(name, "Update_Sell_Order");
  // The keys are compared as a list, so their order counts as well as their names.
  EXPECT_EQ(payload_keys(payload), (std::vector<std::string>{"changedData", "newOrder", "oldOrder", "newCustomer", "shop",
                                                     "mapOldProducts", "mapNewProducts", "time", "employeeId",
                                                     "inventoryData", "refundData", "contextData"}));
  EXPECT_EQ(payload["changedData"]["netAmount"], 3000);
  EXPECT_EQ(payload["changedData"]["SellLines"].size(), 1u);
  EXPECT_EQ(payload["newOrder"]["netAmount"], 3000);
  // The 5000 paid less the refund of 2000.
  EXPECT_EQ(payload["newOrder"]["moneyPay"], 3000);
  // Listeners and the caller must be given the same final order.
  EXPECT_EQ(payload["newOrder"], std::get<Json>(*result)["order"]);
  EXPECT_EQ(payload["oldOrder"]["netAmount"], 5000);
  // The old order keeps its payments as they were before the refund.
  EXPECT_EQ(payload["oldOrder"]["OrderPays"][0]["amount"], 5000);
  EXPECT_EQ(payload["newCustomer"]["contactId"], "c-1");
  EXPECT_EQ(payload["shop"]["shopId"], "shop-1");
  EXPECT_TRUE(payload["mapOldProducts"].contains("p-1"));
  EXPECT_TRUE(payload["mapNewProducts"].contains("p-1"));
  // The time goes out in UTC: 10:00 at +07:00 is 03:00Z.
  EXPECT_EQ(payload["time"], "2026-05-07T03:00:00.000Z");
  EXPECT_EQ(payload["employeeId"], "owner-1");
  // With status 2 the key is still present, holding an empty object instead of null.
  EXPECT_EQ(payload["inventoryData"], Json::object());
  EXPECT_EQ(payload["refundData"], (Json{{"moneyPay", 2000}, {"typeOfMoneyId", "cash"}}));
  EXPECT_EQ(payload["contextData"], (Json{{"shopId", "shop-1"}, {"employeeId", "owner-1"}}));
}

TEST(SellOrderUpdateEvent, DeliveringOrderCarriesItsStockChange) {
  EditDb db(4);
  OrderResult result = db.edit(kRecorder);
  ASSERT_TRUE(result && std::holds_alternative<Json>(*result));
  ASSERT_EQ(recorded_events().size(), 1u);
  const Json& change = recorded_events()[0].payload["inventoryData"];
  EXPECT_EQ(payload_keys(change), (std::vector<std::string>{"k"}));
  EXPECT_EQ(payload_keys(change["k"]),
            (std::vector<std::string>{"changeQuantity", "changeMoney", "noInventoryAfter", "priceCostAfter",
                                      "priceCostInSellOrder", "previousPriceCost"}));
  // Five sold less three kept leaves two coming back, which takes the stock from 10 to 12.
  EXPECT_EQ(change["k"]["changeQuantity"], 2);
  EXPECT_EQ(change["k"]["noInventoryAfter"], 12);
  EXPECT_EQ(change["k"]["priceCostInSellOrder"], 90);
  // The order holds its goods at the cost it had them for.
  const Json& line = recorded_events()[0].payload["newOrder"]["SellLines"][0];
  EXPECT_EQ(line["priceCost"], 90);
  // Three pens at the old cost: 3 x 90 = 270. The product's present cost would have given 300.
  EXPECT_EQ(recorded_events()[0].payload["newOrder"]["moneyCost"], 270);
}

TEST(SellOrderUpdateEvent, FailingListenerNeitherStopsNorChangesTheEdit) {
  EditDb db(2);
  OrderResult result = db.edit(kFailing);
  ASSERT_TRUE(result && std::holds_alternative<Json>(*result));
  EXPECT_EQ(recorded_events().size(), 1u);
  // Reads the row back from the database, because the returned order alone would not show what was
  // stored.
  auto row = select_row_by_pk(db.conn, "SellOrders", db.order);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((**row)["netAmount"], 3000);
  // The failing listener had set the note to "listener", so a null here means its write was undone
  // while the edit's own netAmount stayed.
  EXPECT_TRUE((**row)["note"].is_null());
}

}  // namespace
