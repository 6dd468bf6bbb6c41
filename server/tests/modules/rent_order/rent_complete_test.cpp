// PUT /rentOrder/processComplete/{orderId} on rentals booked and picked up
// through the routes: the settlement table (money back, owed, exact,
// refused) with the stored fields, the stock after each step, the wrong
// road, the time and kind refusals, and the payload's keys.
#include <gtest/gtest.h>

#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kBackAt = "2024-05-07T03:05:00.000Z";

// A rental of one item of netAmount 1.000.000 paid `paid` and picked up.
std::string rented_out(RentMoveShop& shop, const std::string& product, double paid) {
  const std::string id = shop.book(product, 1, 1000000, paid);
  shop.picked_up(id);
  return id;
}

TEST(RentComplete, SettlesMoneyBackOwedAndExact) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  struct Case {
    const char* name;
    double paid, handed;
    Json level, cashback;
    std::size_t entries;
    double pay, from_customer;
  };
  // netAmount 1.000.000 and a fee of 50.000: N = 1.050.000.
  const Case cases[] = {
      {"all back", 1200000, 150000, 0, 150000, 1, 1050000, 1050000},
      {"part back", 1200000, 100000, 11, 100000, 1, 1050000, 1100000},
      {"none back yet", 1200000, 0, 10, 0, 0, 1050000, 1200000},
      {"owed, paid in full", 1000000, 50000, 0, 0, 0, 1050000, 1050000},
      {"exact", 1050000, 0, 0, 0, 0, 1050000, 1050000},
  };
  for (const Case& c : cases) {
    const std::string id = rented_out(shop, dress, c.paid);
    EXPECT_EQ(shop.stock_of(dress), 4) << c.name;
    const TJson answer = shop.complete(id, RentMoveShop::complete_body(c.handed, 50000, {{"time", kBackAt}}));
    ASSERT_TRUE(ok(answer)) << c.name << answer.dump();
    EXPECT_EQ(answer["time"], kBackAt);
    EXPECT_EQ(shop.stock_of(dress), 5) << c.name;

    const Json order = shop.order(id);
    EXPECT_EQ(order["statusOfOrder"], 5) << c.name;
    EXPECT_EQ(order["receivedTime"], kBackAt);
    EXPECT_EQ(order["changeStatusTime"], kBackAt);
    EXPECT_EQ(order["trackingTime"]["5"], kBackAt);
    EXPECT_EQ(order["metaInfo"]["statusActors"]["5"], shop.session.ownerId);
    EXPECT_EQ(order["netAmount"], 1050000) << c.name;
    EXPECT_EQ(order["otherFee"], 50000);
    EXPECT_EQ(order["moneyDiscount"], 0);
    EXPECT_EQ(order["discountType"], "$");
    EXPECT_EQ(order["moneyPay"], c.pay) << c.name;
    EXPECT_EQ(order["moneyFromCustomer"], c.from_customer) << c.name;
    EXPECT_EQ(order["returnLevel"], c.level) << c.name;
    const Json& extra = order["extraInfo"];
    EXPECT_EQ(extra["needReturnMoney"], c.paid - 1050000) << c.name;
    EXPECT_EQ(extra["moneyComplete"], c.handed);
    EXPECT_EQ(extra["mapTypeOfMoney"]["moneyComplete"], kCashMoney);
    EXPECT_EQ(extra["cashback"], c.cashback) << c.name;
    ASSERT_EQ(extra["arrayCashback"].size(), c.entries) << c.name;
    if (c.entries == 1) {
      EXPECT_EQ(extra["arrayCashback"][0],
                (Json{{"moneyPay", c.handed}, {"typeOfMoneyId", kCashMoney}, {"time", kBackAt}}));
    }
    for (const Json& line : shop.lines_of(id)) {
      EXPECT_EQ(line["orderStatus"], 5);
      EXPECT_EQ(line["netAmount"], 1050000) << c.name;
      EXPECT_EQ(line["changeStatusTime"], kBackAt);
    }
    EXPECT_EQ(shop.complete(id, RentMoveShop::complete_body(0, 0))["ms"], kBadStatus) << c.name;
  }
}

TEST(RentComplete, RefusalsWriteNothing) {
  RentMoveShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string bag = shop.product("Túi", 5, 40000);
  const std::string back = rented_out(shop, dress, 1200000);
  const std::string owed = rented_out(shop, dress, 1000000);
  const std::string booked = shop.book(dress, 1, 1000000, 0);
  const std::string recall = rented_out(shop, bag, 1000000);
  shop.set("Products", "productId", bag, {{"recallId", "r-1"}});
  shop.set("SellOrders", "orderId", back, {{"changeStatusTime", "2024-05-07T02:40:30.000Z"}});
  const std::string sale = shop.created(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)}))["orderId"];
  shop.set("SellOrders", "orderId", sale, {{"statusOfOrder", 4}});
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", false}}}});
  const std::string early = "Thời gian trả đồ không được sớm hơn thời gian giao đồ cho khách";

  const RentRefusal cases[] = {
      {"a sale", sale, RentMoveShop::complete_body(0, 0), kNoOrder},
      {"still booked", booked, RentMoveShop::complete_body(0, 0), kBadStatus},
      {"recall goods", recall, RentMoveShop::complete_body(0, 0),
       "Đơn có sản phẩm thu hồi hoặc giảm giá trị, không thể hoàn thành theo luồng thường. Vui lòng dùng \"Hoàn "
       "thành kèm thu hồi\""},
      {"a minute before the pickup", back, RentMoveShop::complete_body(0, 0, {{"time", "2024-05-07T02:39:59.000Z"}}),
       early},
      {"more than owed back", back, RentMoveShop::complete_body(200000, 50000),
       "Số tiền trả khách (200.000đ) vượt quá số cần trả (150.000đ)"},
      {"owed, part paid", owed, RentMoveShop::complete_body(20000, 50000),
       "Số tiền thu thêm (20.000đ) phải bằng đúng số cần thu thêm (50.000đ). Chưa hỗ trợ ghi nợ phần này."},
      {"owed, too much", owed, RentMoveShop::complete_body(60000, 50000),
       "Số tiền thu thêm (60.000đ) phải bằng đúng số cần thu thêm (50.000đ). Chưa hỗ trợ ghi nợ phần này."},
      {"discount without its amount", owed,
       RentMoveShop::complete_body(50000, 50000, {{"discount", {{"type", "$"}, {"value", 0}}}}),
       "Chưa hỗ trợ ghi nợ phần này."},
      {"no end of day", owed,
       [] {
         TJson b = RentMoveShop::complete_body(50000, 50000);
         b.erase("localEndTimeOfDate");
         return b;
       }(),
       "Dữ liệu không hợp lệ"},
  };
  const auto before = shop.snapshot();
  for (const RentRefusal& c : cases) {
    const TJson answer = shop.complete(c.id, c.body);
    EXPECT_EQ(answer["error"], "ERROR") << c.name << answer.dump();
    EXPECT_NE(answer.value("ms", "").find(c.ms), std::string::npos) << c.name << answer.dump();
  }
  EXPECT_EQ(shop.snapshot(), before);

  // A floor still broken after the return refuses: 1 in stock, 1 back, floor 5.
  shop.set("Products", "productId", dress, {{"noInventory", 1}, {"noStoreNotSale", 5}});
  const TJson shortage = shop.complete(back, RentMoveShop::complete_body(150000, 50000));
  EXPECT_EQ(shortage["error"], "ERROR") << shortage.dump();
  ASSERT_EQ(shortage["inventoryData"].size(), 1u) << shortage.dump();
  EXPECT_EQ(shop.order(back)["statusOfOrder"], 4);
  shop.set("Products", "productId", dress, {{"noStoreNotSale", 0}});

  // Same minute passes; billed by the day, the local day decides.
  ASSERT_TRUE(
      ok(shop.complete(back, RentMoveShop::complete_body(150000, 50000, {{"time", "2024-05-07T02:40:10.000Z"}}))));
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", true}}}});
  shop.set("SellOrders", "orderId", owed, {{"changeStatusTime", "2024-05-07T02:40:30.000Z"}});
  EXPECT_EQ(
      shop.complete(owed, RentMoveShop::complete_body(50000, 50000, {{"time", "2024-05-06T16:59:00.000Z"}}))["ms"],
      early);
  EXPECT_TRUE(
      ok(shop.complete(owed, RentMoveShop::complete_body(50000, 50000, {{"time", "2024-05-06T17:00:00.000Z"}}))));
}

}  // namespace
