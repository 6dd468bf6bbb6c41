// DELETE /sellOrder/delete: the retained-money, debt-offset and status checks
// and the removal of the order with its lines.
#include <gtest/gtest.h>

#include "modules/sell_order/order_delete.hpp"
#include "sell_order_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const TJson kRetained = refusal(
    "Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý toàn bộ "
    "khoản thu.");
const TJson kOffsetRefusal = refusal(
    "Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng khác. Hãy hủy chứng từ sử dụng khoản "
    "nợ trước.");
const TJson kStatus = refusal("Chỉ có thể xóa đơn đã ở trạng thái Đã hủy hoặc Đã từ chối");

TEST(SellOrderDelete, LiveRetainedChange) {
  struct Case {
    Json retained;
    bool live;
  };
  const Case cases[] = {
      {{{"status", "pending"}}, true},
      {{{"status", "complete"}}, true},
      {Json::object(), true},
      {{{"status", nullptr}}, true},
      {true, true},
      {5, true},
      {"x", true},
      {Json::array(), true},
      {{{"status", "canceled"}}, false},
      {nullptr, false},
      {false, false},
      {0, false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_live_retained_change(Json{{"extraInfo", {{"retainedChange", c.retained}}}}), c.live)
        << c.retained.dump();
  }
  EXPECT_FALSE(has_live_retained_change(Json{{"extraInfo", "x"}}));
  EXPECT_FALSE(has_live_retained_change(Json::object()));
}

TEST(SellOrderDelete, RemovesAnEndedOrderAndItsLinesOnly) {
  SellOrderShop shop;
  const std::string order = shop.seed_order({{"statusOfOrder", 6}});
  shop.seed_line(order);
  shop.seed_line(order);
  shop.insert("OrderPays", Json{{"shopId", shop.session.shopId}, {"orderId", order}, {"amount", 5}});
  const std::string other = shop.seed_order({{"statusOfOrder", 3}});
  shop.seed_line(other);

  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}, {"extra", 1}}), kOk);
  EXPECT_TRUE(shop.lines_of(order).empty());
  EXPECT_TRUE(shop.rows("SellOrders", {StoreFilter::Eq("orderId", order)}).empty());
  EXPECT_EQ(shop.rows("OrderPays", {StoreFilter::Eq("orderId", order)}).size(), 1u);
  EXPECT_EQ(shop.lines_of(other).size(), 1u);
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}}), refusal("Không tồn tại đơn hàng"));
  EXPECT_EQ(shop.get("/sellOrder/" + order), refusal("Không tồn tại đơn hàng"));
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", other}}), kOk);  // rejected, without the extra key
}

TEST(SellOrderDelete, RefusalsInTheirOrder) {
  SellOrderShop shop;
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", 5}}), kValidate);
  EXPECT_EQ(shop.del("/sellOrder/delete", TJson::object()), kValidate);
  for (int status : {0, 1, 2, 4, 5, 7}) {
    const std::string order = shop.seed_order({{"statusOfOrder", status}});
    EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}}), kStatus) << status;
  }
  // Retained money is checked before the status.
  const std::string open = shop.seed_order({{"statusOfOrder", 1}, {"extraInfo", {{"retainedChange", true}}}});
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", open}}), kRetained);
}

TEST(SellOrderDelete, DebtUsedByAnotherDocumentsOffsetKeepsTheOrder) {
  SellOrderShop shop;
  const std::string order = shop.seed_order({{"statusOfOrder", 3}, {"extraInfo", {{"moneyFromDebt", "100"}}}});
  shop.seed_line(order);
  Json debt = shop.insert("PayBooks", Json{{"shopId", shop.session.shopId}, {"referFromId", order}, {"type", 1}});
  Json offset = shop.insert(
      "PayBooks",
      Json{
          {"shopId", shop.session.shopId}, {"type", 44}, {"orderId", "other-doc"}, {"payForIds", {debt["payBookId"]}}});
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}}), kOffsetRefusal);
  EXPECT_EQ(shop.lines_of(order).size(), 1u);

  // An offset made by the order itself does not hold it.
  shop.set("PayBooks", "payBookId", offset["payBookId"].get<std::string>(), Json{{"orderId", order}});
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}}), kOk);
}

TEST(SellOrderDelete, MoneyFromDebtSkipsTheCheckWhenNotPositive) {
  SellOrderShop shop;
  for (Json money : {Json(0), Json(-5), Json(nullptr), Json("abc")}) {
    const std::string order = shop.seed_order({{"statusOfOrder", 6}, {"extraInfo", {{"moneyFromDebt", money}}}});
    Json debt = shop.insert("PayBooks", Json{{"shopId", shop.session.shopId}, {"referFromId", order}, {"type", 2}});
    shop.insert(
        "PayBooks",
        Json{
            {"shopId", shop.session.shopId}, {"type", 33}, {"orderId", "another"}, {"payForIds", {debt["payBookId"]}}});
    EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", order}}), kOk) << money.dump();
  }
}

}  // namespace
