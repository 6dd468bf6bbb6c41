// PUT /rentOrder/update on bookings made through the create route: what an
// edit keeps (payments, id, codes, status times), a change of customer with
// its counters and deposit receipt, and the refusals (nothing written).
#include <gtest/gtest.h>

#include "rent_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

struct RentEditShop : RentCreateShop {
  std::string dress = product("Váy", 5, 40000);
  std::string other = create_contact({{"fullName", "Ông Minh"}, {"phone", "0987654321"}});

  // A booking of one dress for 100000 with a deposit of 100000.
  TJson booked() { return rented(booking({CreateShop::line(dress, 1, 100000)}, 100000)); }
  // The edit of the order: the same booking body with these lines and
  // changes, under the order's id.
  TJson edit(const TJson& order, const std::vector<TJson>& lines, const TJson& changes = TJson::object()) {
    TJson body = booking(lines, 0, {{"orderId", order["orderId"]}});
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return body;
  }
  double pre_orders(const std::string& id) { return number_of(contact(id), "noPreOrder"); }
};

TEST(RentOrderUpdate, AnEditKeepsPaymentsIdsCodesAndTimes) {
  RentEditShop shop;
  const TJson order = shop.booked();
  const std::string id = order["orderId"];
  TJson body = shop.edit(order, {CreateShop::line(shop.dress, 1, 40000), CreateShop::line(shop.dress, 2, 20000)},
                         {{"orderType", 1},
                          {"orderCode", "CT-HACKED"},
                          {"extraInfo", {{"depositHoldDate", 0}, {"rentDays", 3}, {"depositHoldDatePays", TJson::array()}}},
                          {"employeeId", ""}});
  body.erase("time");
  const TJson answer = shop.update(body);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  const Json stored = shop.row("SellOrders", id);

  EXPECT_EQ(stored["orderType"], 3);
  EXPECT_EQ(stored["statusOfOrder"], 2);
  EXPECT_EQ(stored["orderCode"], order["orderCode"]);
  EXPECT_EQ(stored["optionOrderCode"], order["optionOrderCode"]);
  EXPECT_EQ(stored["employeeId"], shop.session.ownerId);
  EXPECT_EQ(stored["netAmount"], 80000);
  EXPECT_EQ(stored["moneyPay"], 80000);  // never above the new netAmount
  EXPECT_EQ(stored["moneyFromCustomer"], 100000);
  EXPECT_EQ(stored["noProduct"], 1);
  EXPECT_EQ(stored["noQuantity"], 3);
  const Json& extra = stored["extraInfo"];
  ASSERT_EQ(extra["depositHoldDatePays"].size(), 1u) << extra.dump();
  EXPECT_EQ(extra["depositHoldDatePays"][0]["moneyPay"], 100000);
  EXPECT_EQ(extra["depositHoldDate"], 100000);
  EXPECT_EQ(extra["rentDays"], 3);
  EXPECT_EQ(extra["depositWarrant"], 20000);
  EXPECT_EQ(stored["metaInfo"]["statusActors"], (Json{{"2", shop.session.ownerId}}));
  // Without a time the order and its new lines keep the stored times.
  EXPECT_EQ(stored["changeStatusTime"], kSaleTime);
  EXPECT_EQ(stored["trackingTime"], (Json{{"2", kSaleTime}}));
  const auto lines = shop.rows("SellLines", {StoreFilter::Eq("orderId", id)});
  ASSERT_EQ(lines.size(), 2u);
  for (const Json& line : lines) {
    EXPECT_EQ(line["time"], kSaleTime);
    EXPECT_EQ(line["changeStatusTime"], kSaleTime);
    EXPECT_EQ(line["kindOfOrder"], 3);
  }
  EXPECT_EQ(answer["order"]["SellLines"].size(), 2u);
  EXPECT_EQ(answer["order"]["Contact"]["contactId"], shop.customer);
  EXPECT_EQ(shop.receipts_of(id).size(), 1u);

  // With a time, the status time follows it.
  body["time"] = "2024-05-07T02:30:00.000Z";
  ASSERT_TRUE(ok(shop.update(body)));
  EXPECT_EQ(shop.row("SellOrders", id)["trackingTime"], (Json{{"2", "2024-05-07T02:30:00.000Z"}}));
  EXPECT_EQ(shop.rows("SellLines", {StoreFilter::Eq("orderId", id)})[0]["time"], "2024-05-07T02:30:00.000Z");
}

TEST(RentOrderUpdate, AChangeOfCustomerMovesTheBookingAndItsDeposit) {
  RentEditShop shop;
  const TJson order = shop.booked();
  const std::string id = order["orderId"];
  const double old_before = shop.pre_orders(shop.customer);
  const double new_before = shop.pre_orders(shop.other);

  // Points redeemed on the edit forbid the change; nothing moves.
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.update(shop.edit(order, {CreateShop::line(shop.dress, 1, 100000)},
                                  {{"contactId", shop.other}, {"redeemId", "r1"}})),
            refusal("Không thể cập nhật đơn có giảm giá từ điểm khi đổi khách hàng. Vui lòng hủy đơn rồi tạo đơn mới."));
  EXPECT_EQ(shop.snapshot(), before);

  const TJson answer =
      shop.update(shop.edit(order, {CreateShop::line(shop.dress, 1, 100000)}, {{"contactId", shop.other}}));
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(shop.pre_orders(shop.customer), old_before - 1);
  EXPECT_EQ(shop.pre_orders(shop.other), new_before + 1);
  const auto receipts = shop.receipts_of(id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["contactId"], shop.other);
  EXPECT_EQ(receipts[0]["note"], "Cọc giữ ngày đơn thuê " + order["optionOrderCode"].get<std::string>() + " của Ông Minh");
  EXPECT_EQ(receipts[0]["amount"], 100000);
  EXPECT_EQ(shop.row("SellOrders", id)["contactId"], shop.other);
}

TEST(RentOrderUpdate, RefusalsWriteNothing) {
  RentEditShop shop;
  const TJson order = shop.booked();
  TJson handover = shop.booking({CreateShop::line(shop.dress, 1, 100000)}, 0, {{"orderType", 1}});
  const TJson out = shop.rented(handover);
  const std::string sale = shop.seed_order({{"statusOfOrder", 2}, {"kindOfOrder", 1}, {"contactId", shop.customer}});
  const std::vector<TJson> lines = {CreateShop::line(shop.dress, 1, 100000)};
  TJson no_id = shop.edit(order, lines);
  no_id.erase("orderId");
  const std::pair<TJson, TJson> cases[] = {
      {no_id, kValidate},
      {shop.edit(order, lines, {{"netAmount", "inf"}}), kValidate},
      {shop.edit(TJson{{"orderId", "none"}}, lines), refusal("Không tồn tại đơn hàng")},
      {shop.edit(TJson{{"orderId", sale}}, lines), refusal("Không tồn tại đơn hàng")},  // a sale stays a sale
      {shop.edit(out, lines), refusal("Chỉ có thể cập nhật đơn thuê khi đơn đang ở trạng thái Đang cọc")},
      {shop.edit(order, lines, {{"contactId", "nobody"}}),
       refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {shop.edit(order, lines, {{"moneyRedeem", 5000}, {"netAmount", 95000}}),
       refusal("Dữ liệu đổi điểm thưởng không hợp lệ")},
      {shop.edit(order, lines, {{"netAmount", 99999}}), refusal("Số tiền không khớp")},
  };
  const auto before = shop.snapshot();
  for (const auto& [body, expected] : cases) EXPECT_EQ(shop.update(body), expected) << body.dump();
  EXPECT_EQ(shop.snapshot(), before);
  EXPECT_EQ(shop.row("SellOrders", sale)["kindOfOrder"], 1);
}

}  // namespace
