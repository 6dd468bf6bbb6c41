// The payloads of the pickup and the plain completion, caught by the shared
// recording listener around the operations on the server's database.
#include <gtest/gtest.h>

#include "event_recorder.hpp"
#include "modules/rent_order/rent_complete.hpp"
#include "modules/rent_order/rent_pickup.hpp"
#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Both operations are called directly on the server's database instead of through their routes,
// with only the recorder as listener. The booking itself still goes through the create route.
TEST(RentMoveEvents, PayloadsCarryTheirKeysInOrder) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string id = shop.book(dress, 2, 150000, 100000);
  const Session session{shop.session.shopId, shop.session.ownerId};
  DbConn conn = open_server_db(*shop.server);
  // The recorder is shared, so anything heard earlier is dropped here; the size check and the
  // indexes 0 and 1 below count from this point.
  recorded_events().clear();

  // Each operation commits its own transaction, so the completion reads the order as the pickup
  // stored it. A failing ASSERT leaves only this lambda, and the size check below then stops the
  // test.
  auto run = [&](auto operation, const TJson& body) {
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx.has_value());
    auto done = operation(conn, session, RentOrderRequest{id, Json::parse(body.dump())},
                          std::span<const EventListener>(kRecorder));
    ASSERT_TRUE(done.has_value()) << done.error().text();
    ASSERT_TRUE(tx->commit().has_value());
  };
  // The order costs 2 x 150000 = 300000; the deposit of 100000 and these 50000 leave 150000, which
  // the completion then hands over.
  run(process_rent_pickup, RentMoveShop::pickup_body(50000));
  run(complete_rent_order, RentMoveShop::complete_body(150000, 0, {{"employeeId", 7}}));

  ASSERT_EQ(recorded_events().size(), 2u);
  const auto& [pickup_name, pickup] = recorded_events()[0];
  EXPECT_EQ(pickup_name, "Process_Pickup_Rent_Order");
  EXPECT_EQ(payload_keys(pickup),
            (std::vector<std::string>{"moneyPayAfter", "order", "contactId", "moneyFromCustomer", "customer", "time",
                                      "moneyPickup", "typeOfMoneyId", "employeeId", "mapProducts", "shopId",
                                      "newStatus", "oldStatus", "inventoryData", "shop", "contextData"}));
  EXPECT_EQ(pickup["moneyPayAfter"], 150000);
  EXPECT_EQ(pickup["moneyPickup"], 50000);
  EXPECT_EQ(pickup["oldStatus"], 2);
  EXPECT_EQ(pickup["order"]["statusOfOrder"], 2);  // as it was, but for its time and lines
  EXPECT_EQ(pickup["order"]["extraInfo"]["pickupPays"], Json::array());
  // Changes are signed from the stock's side: -2 when the dresses leave, +2 when they return.
  EXPECT_EQ(pickup["inventoryData"]["c-Váy"]["changeQuantity"], -2);

  const auto& [complete_name, complete] = recorded_events()[1];
  EXPECT_EQ(complete_name, "Process_Complete_Rent_Order");
  EXPECT_EQ(payload_keys(complete), (std::vector<std::string>{"moneyPayAfter", "order", "contactId", "customer", "time",
                                                      "needReturnMoney", "moneyComplete", "typeOfMoneyId", "employeeId",
                                                      "mapProducts", "shopId", "newStatus", "oldStatus",
                                                      "inventoryData", "shop", "contextData", "rewardPoint"}));
  // The body's number 7 arrives as text, while contextData keeps the employee of the session.
  EXPECT_EQ(complete["employeeId"], "7");
  EXPECT_EQ(complete["contextData"]["employeeId"], shop.session.ownerId);
  EXPECT_EQ(complete["order"]["statusOfOrder"], 4);
  // Taken before the final payment: 150000 paid less 300000 owed, so a negative amount is still
  // due from the customer.
  EXPECT_EQ(complete["needReturnMoney"], -150000);
  EXPECT_EQ(complete["inventoryData"]["c-Váy"]["changeQuantity"], 2);
}

}  // namespace
