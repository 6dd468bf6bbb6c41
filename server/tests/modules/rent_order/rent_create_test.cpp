// POST /rentOrder/create: a booking with its deposit and codes, replays by
// request id, a handover with its pickup money and stock, the refusals
// (nothing written, listeners included), the time rules by billing grain,
// and the counter codes per period.
#include <gtest/gtest.h>

#include <regex>

#include "rent_create_fixture.hpp"
#include "text/codes.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(RentOrderCreate, BookingHoldsItsDepositAndCodes) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const TJson order = shop.rented(
      shop.booking({CreateShop::line(dress, 2, 150000)}, 100000, {{"clientRequestId", "r-1"}, {"statusOfOrder", 5}}));

  EXPECT_TRUE(std::regex_match(order.value("orderCode", ""), std::regex("CT-[A-Z]{6}"))) << order.dump();
  EXPECT_EQ(order["optionOrderCode"], "CT-07050001");  // type 2: day, month, counter
  EXPECT_EQ(order["orderId"], derive_stable_uuid("r-1", shop.session.shopId));
  EXPECT_EQ(order["orderId"].get<std::string>()[14], '5');
  EXPECT_EQ(order["statusOfOrder"], 2);
  EXPECT_EQ(order["kindOfOrder"], 3);
  EXPECT_EQ(order["orderType"], 3);
  EXPECT_EQ(order["moneyPay"], 100000);
  EXPECT_EQ(order["moneyFromCustomer"], 100000);
  EXPECT_EQ(order["typeOfMoneyIds"], TJson::array({kCashMoney}));
  EXPECT_EQ(order["time"], kSaleTime);
  EXPECT_EQ(order["changeStatusTime"], kSaleTime);
  EXPECT_EQ(order["trackingTime"], (TJson{{"2", kSaleTime}}));
  EXPECT_EQ(order["metaInfo"]["statusActors"], (TJson{{"2", shop.session.ownerId}}));
  EXPECT_EQ(order["noQuantity"], 2);
  EXPECT_EQ(order["turnVisit"], 1);
  const TJson& extra = order["extraInfo"];
  ASSERT_EQ(extra["depositHoldDatePays"].size(), 1u) << extra.dump();
  EXPECT_EQ(extra["depositHoldDatePays"][0]["moneyPay"], 100000);
  EXPECT_EQ(extra["depositHoldDatePays"][0]["time"], kSaleTime);
  EXPECT_EQ(extra["depositHoldDatePays"][0]["typeOfMoneyId"], kCashMoney);
  EXPECT_EQ(extra["pickupPays"], TJson::array());
  EXPECT_EQ(extra["mapTypeOfMoney"], (TJson{{"moneyCreate", kCashMoney}}));
  EXPECT_EQ(extra["depositWarrant"], 0);
  ASSERT_EQ(order["SellLines"].size(), 1u);
  EXPECT_EQ(order["SellLines"][0]["Product"]["productId"], dress);

  const std::string id = order["orderId"];
  const auto lines = shop.rows("SellLines", {StoreFilter::Eq("orderId", id)});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["kindOfOrder"], 3);
  EXPECT_EQ(lines[0]["orderStatus"], 2);
  // The money listener books the deposit; the goods stay in the shop.
  const auto receipts = shop.receipts_of(id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 100000);
  EXPECT_EQ(shop.stock_of(dress), 5);

  // Without a deposit both lists stay empty; the next code counts on.
  const TJson bare = shop.rented(shop.booking({CreateShop::line(dress, 1, 150000)}, 0));
  EXPECT_EQ(bare["optionOrderCode"], "CT-07050002");
  EXPECT_EQ(bare["extraInfo"]["depositHoldDatePays"], TJson::array());
  EXPECT_EQ(bare["extraInfo"]["mapTypeOfMoney"], TJson::object());
  EXPECT_EQ(bare["orderId"].get<std::string>()[14], '4');
  EXPECT_TRUE(shop.receipts_of(bare["orderId"]).empty());
}

TEST(RentOrderCreate, RequestIdReplaysAndEmptyKeysDoNot) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  TJson body = shop.booking({CreateShop::line(dress, 1, 150000)}, 50000, {{"clientRequestId", "r-1"}});
  const TJson first = shop.rented(body);
  const auto before = shop.snapshot();

  // Another body under the same key: the stored order, nothing written.
  TJson other = shop.booking({CreateShop::line(dress, 3, 150000)}, 0, {{"clientRequestId", "r-1"}});
  const TJson again = shop.rent(other);
  ASSERT_TRUE(ok(again)) << again.dump();
  EXPECT_EQ(again["order"]["orderId"], first["orderId"]);
  EXPECT_EQ(again["order"]["SellLines"].size(), 1u);
  EXPECT_EQ(shop.snapshot(), before);

  // An empty or blank key names no request: each create is its own order.
  for (const char* blank : {"", "  "}) {
    body["clientRequestId"] = blank;
    const TJson a = shop.rented(body);
    const TJson b = shop.rented(body);
    EXPECT_NE(a["orderId"], b["orderId"]) << "'" << blank << "'";
    EXPECT_NE(a["orderId"], derive_stable_uuid(blank, shop.session.shopId));
  }
  EXPECT_EQ(shop.orders(), 5);
}

// A request id belongs to one kind of order: a rental repeating a sale's id,
// or a sale repeating a rental's, is refused and writes nothing, while each
// kind repeating its own id still gets its stored order.
TEST(RentOrderCreate, RequestIdOfTheOtherKindIsRefused) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const TJson sold = shop.created(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)},
                                            {{"clientRequestId", "s-1"}}));
  const TJson rented = shop.rented(
      shop.booking({CreateShop::line(dress, 1, 150000)}, 50000, {{"clientRequestId", "r-1"}}));
  ASSERT_EQ(sold["kindOfOrder"], 1);
  ASSERT_EQ(rented["kindOfOrder"], 3);
  const auto before = shop.snapshot();

  EXPECT_EQ(shop.rent(shop.booking({CreateShop::line(dress, 1, 150000)}, 50000, {{"clientRequestId", "s-1"}})),
            kValidate);
  EXPECT_EQ(shop.create(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)}, {{"clientRequestId", "r-1"}})),
            kValidate);
  EXPECT_EQ(shop.snapshot(), before);

  // Each kind repeating its own id: its stored order, nothing written.
  const TJson sale_again =
      shop.create(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)}, {{"clientRequestId", "s-1"}}));
  ASSERT_TRUE(ok(sale_again)) << sale_again.dump();
  EXPECT_EQ(sale_again["order"]["orderId"], sold["orderId"]);
  const TJson rent_again =
      shop.rent(shop.booking({CreateShop::line(dress, 1, 150000)}, 50000, {{"clientRequestId", "r-1"}}));
  ASSERT_TRUE(ok(rent_again)) << rent_again.dump();
  EXPECT_EQ(rent_again["order"]["orderId"], rented["orderId"]);
  EXPECT_EQ(shop.snapshot(), before);
}

TEST(RentOrderCreate, HandoverTakesTheGoodsAndThePickupMoney) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  TJson body = shop.booking({CreateShop::line(dress, 2, 125000)}, 500000,
                            {{"orderType", "1"},
                             {"transportFee", 30000},  // not in netAmount: a handover carries none
                             {"moneyPay", 250000},
                             {"moneyFromCustomer", 300000},
                             {"deliveringTime", nullptr}});
  body.erase("time");
  const TJson order = shop.rented(body);

  EXPECT_EQ(order["statusOfOrder"], 4);
  EXPECT_EQ(order["orderType"], 1);
  EXPECT_EQ(order["transportFee"], 0);
  EXPECT_EQ(order["time"], kRentNowText);
  EXPECT_EQ(order["deliveringTime"], kRentNowText);
  EXPECT_EQ(order["trackingTime"], (TJson{{"4", kRentNowText}}));
  EXPECT_EQ(order["moneyPay"], 250000);
  EXPECT_EQ(order["moneyFromCustomer"], 300000);
  const TJson& extra = order["extraInfo"];
  EXPECT_EQ(extra["depositHoldDatePays"], TJson::array());  // the deposit sent is ignored
  EXPECT_EQ(extra["depositHoldDate"], 0);
  ASSERT_EQ(extra["pickupPays"].size(), 1u) << extra.dump();
  EXPECT_EQ(extra["pickupPays"][0]["moneyPay"], 300000);
  EXPECT_EQ(extra["pickupPays"][0]["time"], kRentNowText);
  EXPECT_EQ(extra["depositWarrant"], 50000);
  EXPECT_EQ(extra["mapTypeOfMoney"], (TJson{{"moneyPickup", kCashMoney}}));

  // The listeners of the pickup: the goods leave, the money is booked.
  EXPECT_EQ(shop.stock_of(dress), 3);
  const auto receipts = shop.receipts_of(order["orderId"]);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 300000);
}

TEST(RentOrderCreate, RefusalsWriteNothing) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string scarce = shop.product("Áo dài", 1, 90000);
  const TJson camp = {{"active", true}, {"status", true}, {"campType", "promotion"},
                      {"discountType", "$"}, {"discountValue", 10000}, {"noUsed", 1}};
  TJson used_up = camp, too_small = camp;
  used_up["campId"] = "full";
  used_up["promotionSetting"] = {{"maxUse", 1}};
  too_small["campId"] = "big";
  too_small["promotionSetting"] = {{"requireMinAmount", 1000000}};
  shop.set("Shops", "shopId", shop.session.shopId, {{"marketingCamps", {used_up, too_small}}});

  const TJson base = shop.booking({CreateShop::line(dress, 1, 150000)}, 100000);
  auto with = [&](const TJson& changes) {
    TJson body = base;
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return body;
  };
  TJson tenths = shop.booking({CreateShop::line(dress, 3, 0.1)}, 0);
  tenths["SellLines"][0]["productAmount"] = 0.3;
  tenths["productAmount"] = tenths["netAmount"] = 0.3;
  TJson no_extra = base;
  no_extra.erase("extraInfo");
  const std::string ahead = "2024-05-07T03:10:00.001Z";
  const std::string wrong_type = "Đơn thuê chỉ hỗ trợ Đặt trước hoặc Giao đồ ngay.";
  const std::string future = "Thời gian tạo đơn không được phép ở tương lai!";
  const std::pair<TJson, TJson> cases[] = {
      {with({{"orderType", 2}}), refusal(wrong_type)},
      {with({{"orderType", 0}}), kValidate},
      {with({{"moneyFromCustomer", "inf"}}), kValidate},
      {with({{"netAmount", "nan"}}), kValidate},
      {no_extra, kValidate},
      {with({{"orderType", 1}, {"time", ahead}}), refusal(future)},
      // Booked ahead, but the pickup comes a minute before the order time.
      {with({{"time", ahead}, {"deliveringTime", "2024-05-07T03:09:59.000Z"}}), refusal(future)},
      {with({{"contactId", "nobody"}}), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {with({{"SellLines", {CreateShop::line("gone", 1, 150000)}}}), refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa")},
      {with({{"promotionId", "full"}, {"moneyPromotion", 10000}, {"netAmount", 140000}}),
       refusal("Vượt quá hạn mức sử dụng")},
      {with({{"promotionId", "big"}, {"moneyPromotion", 10000}, {"netAmount", 140000}}),
       refusal("Giá trị đơn hàng chưa đủ")},
      {with({{"moneyRedeem", 5000}, {"netAmount", 145000}}), refusal("Dữ liệu đổi điểm thưởng không hợp lệ")},
      {with({{"transportFee", 5000}}), refusal("Số tiền không khớp")},  // a booking's fee is in netAmount
      {tenths, refusal("Số tiền không khớp")},                            // 0.1 x 3 is not 0.3
  };
  const auto before = shop.snapshot();
  for (const auto& [body, expected] : cases) EXPECT_EQ(shop.rent(body), expected) << body.dump();

  // A handover short of stock names the product and what is missing.
  TJson short_body = shop.booking({CreateShop::line(scarce, 2, 200000)}, 0, {{"orderType", 1}});
  const TJson shortage = shop.rent(short_body);
  EXPECT_EQ(shortage["ms"], " Áo dài hết hàng") << shortage.dump();
  ASSERT_EQ(shortage["inventoryData"].size(), 1u) << shortage.dump();
  EXPECT_EQ(shortage["inventoryData"][0]["productId"], scarce);
  EXPECT_EQ(shortage["inventoryData"][0]["needMoreInventory"], 1);
  EXPECT_EQ(shop.snapshot(), before);
}

TEST(RentOrderCreate, TimesFollowTheShopsBillingGrain) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  auto booking = [&](const std::string& pickup, const std::string& back) {
    return shop.booking({CreateShop::line(dress, 1, 150000)}, 0,
                        {{"deliveringTime", pickup}, {"appointmentTime", back}});
  };
  const std::string late_pickup = "2024-05-08T09:00:00.000Z";  // 16:00 local
  const std::string early_back = "2024-05-08T02:00:00.000Z";   // 09:00 local, same day
  // By the minute, a return before the pickup is refused.
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", false}}}});
  EXPECT_EQ(shop.rent(booking(late_pickup, early_back)),
            refusal("Thời gian trả đồ không được sớm hơn thời gian giao đồ cho khách"));
  EXPECT_EQ(shop.rent(booking("2024-05-07T01:00:00.000Z", kRentBackTime)),
            refusal("Thời gian giao đồ cho khách (ngày thuê), không được sớm hơn thời gian tạo đơn"));

  // By the day (a new shop's setting), the same local day passes and the pickup is pulled back to
  // the return; the day before is still refused.
  shop.set("Shops", "shopId", shop.session.shopId, {{"billSettings", {{"rentByDay", true}}}});
  const TJson same_day = shop.rented(booking(late_pickup, early_back));
  EXPECT_EQ(same_day["deliveringTime"], early_back);
  EXPECT_EQ(same_day["time"], kSaleTime);
  const TJson early = shop.rented(booking("2024-05-07T01:00:00.000Z", kRentBackTime));  // 08:00 local, order 09:00
  EXPECT_EQ(early["time"], "2024-05-07T01:00:00.000Z");
  EXPECT_EQ(shop.rent(booking(late_pickup, "2024-05-07T16:59:00.000Z")),
            refusal("Thời gian trả đồ không được sớm hơn thời gian giao đồ cho khách"));

  // Booked ahead for a future order time: the order time becomes now.
  TJson ahead = booking(kRentPickupTime, kRentBackTime);
  ahead["time"] = "2024-05-07T05:00:00.000Z";
  EXPECT_EQ(shop.rented(ahead)["time"], kRentNowText);
}

TEST(RentOrderCreate, CodesFollowTheirPeriod) {
  RentCreateShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const TJson body = shop.booking({CreateShop::line(dress, 1, 150000)}, 0);
  auto code_type = [&](const Json& type) {
    shop.set("Shops", "shopId", shop.session.shopId, {{"saleSettings", {{"orderCodeType", type}}}});
  };
  code_type(1);
  EXPECT_EQ(shop.rented(body)["optionOrderCode"], "CT-0001");
  // A stale period reopens and recounts the rentals of the day.
  shop.set("SettingShops", "shopId", shop.session.shopId,
           {{"orderCounters", {{"format", 1}, {"period", "2024-05-06"}, {"ct_counter", 99}}}});
  EXPECT_EQ(shop.rented(body)["optionOrderCode"], "CT-0002");
  code_type(5);  // a new pattern recounts the year, five digits
  EXPECT_EQ(shop.rented(body)["optionOrderCode"], "CT-2400003");
  code_type(0);
  const TJson plain = shop.rented(body);
  EXPECT_FALSE(plain.contains("optionOrderCode") && !plain["optionOrderCode"].is_null()) << plain.dump();
}

}  // namespace
