// PUT /rentOrder/processPickup/{orderId} on bookings made through the create
// route: the order, its lines, the payment, the stock after the listeners,
// the payment limit, and refusals that write nothing.
#include <gtest/gtest.h>

#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sent as the time of the pickup and expected unchanged in the answer, the order, its lines and
// the payment.
const std::string kPickupAt = "2024-05-07T02:30:00.000Z";
const std::string kEarlyPickup = "Thời gian giao đồ cho khách (ngày thuê), không được sớm hơn thời gian tạo đơn";

// The order costs 2 x 150000 = 300000. The deposit of 100000 and the 200000 paid here meet it
// exactly, so nothing is left over as a warrant.
TEST(RentPickup, HandsOutTheGoodsAndTakesThePayment) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string id = shop.book(dress, 2, 150000, 100000);

  const TJson answer = shop.pickup(
      id, RentMoveShop::pickup_body(200000, {{"time", kPickupAt}, {"note", "đủ đồ"}, {"noteImages", TJson::array()}}));
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(answer["time"], kPickupAt);

  const Json order = shop.order(id);
  EXPECT_EQ(order["statusOfOrder"], 4);
  EXPECT_EQ(order["changeStatusTime"], kPickupAt);
  // The pickup adds its own entry beside that of the booking and does not replace it.
  EXPECT_EQ(order["trackingTime"], (Json{{"2", kSaleTime}, {"4", kPickupAt}}));
  EXPECT_EQ(order["metaInfo"]["statusActors"]["4"], shop.session.ownerId);
  EXPECT_EQ(order["note"], "đủ đồ");
  EXPECT_EQ(order["noteImages"], Json::array());
  EXPECT_EQ(order["moneyPay"], 300000);  // capped at netAmount
  EXPECT_EQ(order["moneyFromCustomer"], 300000);
  EXPECT_EQ(order["typeOfMoneyIds"], Json::array({kCashMoney}));
  EXPECT_EQ(order["moneyCost"], 0);  // no depreciation per rent set
  // Profit is the price less moneyCost: 300000 - 0.
  EXPECT_EQ(order["moneyProfit"], 300000);
  const Json& extra = order["extraInfo"];
  // An ASSERT, because the checks below index the first payment.
  ASSERT_EQ(extra["pickupPays"].size(), 1u) << extra.dump();
  EXPECT_EQ(extra["pickupPays"][0]["moneyPay"], 200000);
  EXPECT_EQ(extra["pickupPays"][0]["time"], kPickupAt);
  EXPECT_EQ(extra["pickupPays"][0]["employeeId"], shop.session.ownerId);
  EXPECT_EQ(extra["moneyPickup"], 200000);
  EXPECT_EQ(extra["depositWarrant"], 0);
  EXPECT_EQ(extra["mapTypeOfMoney"]["moneyPickup"], kCashMoney);
  // The lines hold their own copy of the order's status and time, so the pickup has to move them
  // together with the order.
  for (const Json& line : shop.lines_of(id)) {
    EXPECT_EQ(line["orderStatus"], 4);
    EXPECT_EQ(line["changeStatusTime"], kPickupAt);
    EXPECT_EQ(line["ingredientsMap"], Json::object());
  }
  // The listeners: two dresses leave, the pickup money is booked.
  EXPECT_EQ(shop.stock_of(dress), 3);
  // One receipt from the deposit at booking and one from this pickup.
  EXPECT_EQ(shop.receipts_of(id).size(), 2u);

  // No second pickup.
  EXPECT_EQ(shop.pickup(id, RentMoveShop::pickup_body(0))["ms"], kBadStatus);
}

// The limit is the price plus the warrant less the deposits: 1000000 + 500000 - 300000 = 1200000.
// The test tries one above it, then exactly it.
TEST(RentPickup, PaymentUpToOrderAndWarrantLessDeposits) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string id = shop.book(dress, 1, 1000000, 300000);
  const auto before = shop.snapshot();

  // The warrant raises the limit only through the body of this same request, so the message has to
  // spell out all three parts.
  const TJson over = shop.pickup(id, RentMoveShop::pickup_body(1200001, {{"depositWarrant", 500000}}));
  EXPECT_EQ(over["error"], "ERROR");
  EXPECT_EQ(over["ms"],
            "Số tiền khách trả (1.200.001đ) vượt quá số cần thu thêm (1.200.000đ). Cần thu = tiền đơn (1.000.000đ) + "
            "cọc đảm bảo (500.000đ) \u2212 cọc giữ ngày (300.000đ).");
  EXPECT_EQ(shop.snapshot(), before);

  // The refused try left the order as it was, so the same booking can be used again. In all 300000
  // + 1200000 = 1500000 is received, of which 1000000 pays the order and 500000 is held as
  // warrant.
  ASSERT_TRUE(ok(shop.pickup(id, RentMoveShop::pickup_body(1200000, {{"depositWarrant", 500000}}))));
  const Json order = shop.order(id);
  EXPECT_EQ(order["moneyPay"], 1000000);
  EXPECT_EQ(order["moneyFromCustomer"], 1500000);
  EXPECT_EQ(order["extraInfo"]["depositWarrant"], 500000);
}

TEST(RentPickup, RefusalsWriteNothing) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string scarce = shop.product("Áo dài", 5, 90000);
  const std::string id = shop.book(dress, 1, 150000, 0);
  const std::string short_id = shop.book(scarce, 2, 100000, 0);
  // Lowered only after the booking of two, so the shortage is met at the pickup and not at the
  // booking.
  shop.set("Products", "productId", scarce, {{"noInventory", 1}});
  // The 40 seconds make the comparison by minute visible: 02:00:10 is earlier but in the same
  // minute and passes, while 01:59:59 falls in the minute before and is refused.
  shop.set("SellOrders", "orderId", id, {{"changeStatusTime", "2024-05-07T02:00:40.000Z"}});
  const std::string sale = shop.created(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)}))["orderId"];
  // Given the status of a booked rental, so that only its being a sale can refuse it.
  shop.set("SellOrders", "orderId", sale, {{"statusOfOrder", 2}});
  // With rentByDay off, the pickup time is compared with the booking by the minute; the end of the
  // test turns it on.
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", false}}}});
  TJson no_start = RentMoveShop::pickup_body(0);
  no_start.erase("localStartTimeOfDate");

  const RentRefusal cases[] = {
      {"a sale", sale, RentMoveShop::pickup_body(0), kNoOrder},
      {"no order", "missing", RentMoveShop::pickup_body(0), kNoOrder},
      {"body rule", id, no_start, "Dữ liệu không hợp lệ"},
      {"a minute before the booking", id, RentMoveShop::pickup_body(0, {{"time", "2024-05-07T01:59:59.000Z"}}),
       kEarlyPickup},
      {"shortage", short_id, RentMoveShop::pickup_body(0), "hết hàng"},
  };
  const auto before = shop.snapshot();
  for (const RentRefusal& c : cases) {
    const TJson answer = shop.pickup(c.id, c.body);
    EXPECT_EQ(answer["error"], "ERROR") << c.name << answer.dump();
    EXPECT_NE(answer.value("ms", "").find(c.ms), std::string::npos) << c.name << answer.dump();
    // Only a shortage adds inventoryData to the answer, and it lists the single product that is
    // short.
    if (std::string(c.name) == "shortage") {
      ASSERT_EQ(answer["inventoryData"].size(), 1u) << answer.dump();
      EXPECT_EQ(answer["inventoryData"][0]["classifyId"], "c-Áo dài");
    }
  }
  // Taken before the passing pickups below, which do write.
  EXPECT_EQ(shop.snapshot(), before);
  EXPECT_EQ(shop.stock_of(dress), 4);  // the sale alone

  // Within the same minute the pickup passes; billed by the day, the same
  // local day does too.
  ASSERT_TRUE(ok(shop.pickup(id, RentMoveShop::pickup_body(0, {{"time", "2024-05-07T02:00:10.000Z"}}))));
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", true}}}});
  // Restocked so that only the time can decide the two pickups that follow.
  shop.set("Products", "productId", scarce, {{"noInventory", 5}});
  // Days are counted at UTC+7: 16:59 UTC on 6 May is 23:59 local time, still the day before the
  // booking. One minute later it is midnight on 7 May, and the pickup passes.
  EXPECT_EQ(shop.pickup(short_id, RentMoveShop::pickup_body(0, {{"time", "2024-05-06T16:59:00.000Z"}}))["ms"],
            kEarlyPickup);
  ASSERT_TRUE(ok(shop.pickup(short_id, RentMoveShop::pickup_body(0, {{"time", "2024-05-06T17:00:00.000Z"}}))));
}

}  // namespace
