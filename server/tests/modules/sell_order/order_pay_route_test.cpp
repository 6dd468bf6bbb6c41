// POST /orderPay/pay through a real server: the refusals in their order with
// nothing written, and the payment rows of sales, returns and import orders.
#include <gtest/gtest.h>

#include "pay_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

TJson with(TJson body, const TJson& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

TEST(OrderPayRoute, RefusalsInTheirOrderWriteNothing) {
  PayShop shop;
  const std::string ordered_at = time_from_now(-60);
  const std::string sale = shop.seed_sale({{"netAmount", 500000}, {"moneyPay", 300000}, {"time", ordered_at}});
  const std::string waiting = shop.seed_sale({{"statusOfOrder", 1}});
  const std::string rejected = shop.seed_sale({{"statusOfOrder", 3}});
  const std::string cancelled = shop.seed_sale({{"statusOfOrder", 6}});
  const std::string import = shop.make_import(1000);
  shop.set_order(import, {{"status", 3}});
  const std::string paid_at = time_from_now(-30);
  const std::string earlier_paid = shop.seed_sale();
  shop.seed_pay(earlier_paid, {{"amount", 1}, {"time", paid_at}});
  const std::string owed = shop.seed_sale({{"statusOfOrder", 5}});
  shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                           {"contactId", shop.customer},
                           {"type", 2},
                           {"referFromId", owed},
                           {"referFromName", "Sell_Order"},
                           {"amount", 80000},
                           {"remain", 80000},
                           {"time", paid_at}});
  const std::string gone_customer = shop.seed_sale({{"contactId", "nobody"}});

  const std::string one_ms_early = *format_time_millis(*time_value_to_millis(Json(ordered_at)) - 1);
  struct Case {
    TJson body;
    std::string message;
  };
  const Case cases[] = {
      {pay_body(sale, 1, "Rent_Order"), kValidateMessage},
      {{{"orderId", sale}, {"typeOfMoneyId", "cash"}, {"moneyPay", 1}}, kValidateMessage},
      {pay_body(sale, -1), kValidateMessage},
      {with(pay_body(sale, 1), {{"typeOfMoneyId", 5}}), kValidateMessage},
      {with(pay_body(sale, 1), {{"time", time_from_now(20)}}), "Thời gian không được phép ở tương lai!"},
      // Keeping the excess is refused before anything is read.
      {with(pay_body("none", 1, "Return_Order"), {{"keepExcessAsDebt", true}}),
       "Chỉ giữ tiền thừa khi thanh toán đơn bán."},
      {with(pay_body(sale, 1), {{"keepExcessAsDebt", "true"}}),
       "Chỉ giữ tiền thừa khi thanh toán hoặc hoàn thành đơn giao sau đang xử lý, chưa có trả hàng hoặc cấn trừ."},
      {pay_body("none", 1), "Không tồn tại đơn hàng"},
      {pay_body(sale, 1, "Return_Order"), "Không tồn tại đơn hàng"},
      {pay_body(sale, 1, "Import_Order"), "Không tồn tại đơn hàng"},
      // The status is checked before the amount, the amount before the time.
      {pay_body(waiting, 9e9), "Thanh toán cho đơn hàng không hợp lệ"},
      {pay_body(rejected, 1), "Thanh toán cho đơn hàng không hợp lệ"},
      {pay_body(cancelled, 1), "Thanh toán cho đơn hàng không hợp lệ"},
      {pay_body(import, 1, "Import_Order"), "Thanh toán cho đơn hàng không hợp lệ"},
      {with(pay_body(sale, 200001), {{"time", one_ms_early}}), "Số tiền không hợp lệ"},
      {with(pay_body(sale, 200000), {{"time", one_ms_early}}),
       "Thời gian thanh toán không được sớm hơn thời gian tạo đơn hàng"},
      {with(pay_body(earlier_paid, 1), {{"time", paid_at}}), "Thời gian cần muộn hơn khoản thanh toán gần nhất"},
      {with(pay_body(owed, 1), {{"time", paid_at}}),
       "Vì đã phát sinh giao dịch nợ, nên thời gian thanh toán cần muộn hơn thời điểm nợ"},
      {pay_body(gone_customer, 1), "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
      // A payment after completion is held against the debt entry's remain.
      {pay_body(owed, 90000), "Số tiền không hợp lệ"},
  };
  const auto before = shop.snapshot();
  for (const Case& c : cases) EXPECT_EQ(shop.pay(c.body), refusal(c.message)) << c.body.dump();
  EXPECT_EQ(shop.snapshot(), before);
}

TEST(OrderPayRoute, SalePaymentRowsAndOrderTotals) {
  PayShop shop;
  const std::string sale = shop.seed_sale(
      {{"netAmount", 500000}, {"moneyPay", 300000}, {"typeOfMoneyIds", {"bank"}}, {"time", time_from_now(-60)}});
  const std::string when = time_from_now(-10);

  TJson reply = shop.pay(with(pay_body(sale, 150000), {{"time", when}, {"extra", 1}}));
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_FALSE(reply.contains("order"));
  const TJson& row = reply["orderPay"];
  EXPECT_EQ(row["payType"], 1);
  EXPECT_EQ(row["orderStatus"], 2);
  EXPECT_EQ(row["amount"], 150000);
  EXPECT_EQ(row["moneyFromCustomer"], 150000);
  EXPECT_EQ(row["originAmount"], nullptr);
  EXPECT_EQ(row["referName"], "Sell_Order");
  EXPECT_EQ(row["time"], when);
  EXPECT_EQ(row["employeeId"], shop.session.ownerId);
  // The rest owed is accepted exactly; the type of money is listed once.
  reply = shop.pay(with(pay_body(sale, 50000), {{"typeOfMoneyId", "bank"}, {"employeeId", "e2"}}));
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["orderPay"]["employeeId"], "e2");
  EXPECT_EQ(shop.pay(pay_body(sale, 1)), refusal("Số tiền không hợp lệ"));

  const Json order = shop.sale(sale);
  EXPECT_EQ(order["moneyPay"], 500000);
  EXPECT_EQ(order["typeOfMoneyIds"], (Json{"bank", "cash"}));
  EXPECT_EQ(shop.pays_of(sale).size(), 2u);
  // The money books took the payments (the cash entries of kPayOrder).
  EXPECT_EQ(shop.books_of("CashBooks", sale).size(), 2u);
  EXPECT_EQ(shop.shop_row()["mapSourceMoney"]["cash"], 150000);
}

TEST(OrderPayRoute, PaymentKindsAndTheirTypes) {
  PayShop shop;
  const std::string done = shop.seed_sale({{"statusOfOrder", 5}, {"netAmount", 100}, {"moneyPay", 0}});
  const std::string ret = shop.seed_sale({{"statusOfOrder", 7}, {"kindOfOrder", -1}, {"netAmount", 100}});
  const std::string ordered = shop.make_import(100);
  const std::string received = shop.make_import(100);
  shop.set_order(received, {{"status", 1}});
  struct Case {
    TJson body;
    int payType;
    int orderStatus;
  };
  const Case cases[] = {
      {pay_body(done, 40), 3, 5},
      {pay_body(ret, 40, "Return_Order"), 3, 5},
      {pay_body(ordered, 40, "Import_Order"), 1, 2},
      {pay_body(received, 40, "Import_Order"), 3, 1},
  };
  for (const Case& c : cases) {
    TJson reply = shop.pay(c.body);
    ASSERT_TRUE(ok(reply)) << c.body.dump() << reply.dump();
    EXPECT_EQ(reply["orderPay"]["payType"], c.payType) << c.body.dump();
    EXPECT_EQ(reply["orderPay"]["orderStatus"], c.orderStatus) << c.body.dump();
    EXPECT_EQ(reply["orderPay"]["referName"], c.body["orderName"]);
  }
  EXPECT_EQ(shop.sale(ret)["moneyPay"], 40);
  EXPECT_EQ(shop.order_row(received)["moneyPay"], 40);
  EXPECT_EQ(shop.order_row(received)["typeOfMoneyIds"], (Json{"cash"}));
}

}  // namespace
