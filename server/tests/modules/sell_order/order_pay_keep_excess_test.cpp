// POST /orderPay/pay on a deliver-later sale with keepExcessAsDebt: the excess
// becomes the customer's credit, booked by the payment itself (the money
// listener leaves it alone), and the refusals of that road write nothing.
#include <gtest/gtest.h>

#include "text/values.hpp"
#include "pay_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

const std::string kCash = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";

TJson keep_body(const std::string& order, double amount, double handed) {
  return {{"orderId", order},
          {"typeOfMoneyId", kCash},
          {"moneyPay", amount},
          {"moneyFromCustomer", handed},
          {"orderName", "Sell_Order"},
          {"keepExcessAsDebt", true},
          {"expectedDebtPaymentAmount", 0}};
}

double number_of(const Json& row, const char* key) { return row.contains(key) ? read_json_f64(row[key]) : 0.0; }

double cash_balance(PayShop& shop) {
  Json map = shop.shop_row().value("mapSourceMoney", Json::object());
  return map.contains(kCash) ? read_json_f64(map[kCash]) : 0.0;
}

TEST(OrderPayKeepExcess, ExcessBecomesCreditBookedOnce) {
  PayShop shop;
  const std::string sale = shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}});
  const double cash = cash_balance(shop);
  const double seller_debt = number_of(shop.shop_row(), "debtFromSeller");

  TJson reply = shop.pay(keep_body(sale, 500000, 600000));
  ASSERT_TRUE(ok(reply) && reply.contains("order")) << reply.dump();
  const TJson& pay = reply["orderPay"];
  EXPECT_EQ(pay["amount"], 500000);
  EXPECT_EQ(pay["moneyFromCustomer"], 600000);
  EXPECT_EQ(pay["payType"], 1);
  const TJson& kept = reply["order"]["extraInfo"]["retainedChange"];
  EXPECT_EQ(kept["status"], "complete");
  EXPECT_EQ(kept["action"], "payment");
  EXPECT_EQ(kept["paidBefore"], 0);
  EXPECT_EQ(kept["orderPayId"], pay["orderPayId"]);
  EXPECT_EQ(kept["creditAmount"], 100000);
  EXPECT_EQ(reply["order"]["Contact"]["debtFromSeller"], 100000);

  const Json order = shop.sale(sale);
  EXPECT_EQ(order["moneyPay"], 500000);
  EXPECT_EQ(order["moneyFromCustomer"], 600000);
  EXPECT_EQ(order["typeOfMoneyIds"], (Json{kCash}));
  const Json credit = shop.rows("PayBooks", {F::Eq("payBookId", kept.value("payBookId", ""))}).at(0);
  EXPECT_EQ(credit["type"], 1);
  EXPECT_EQ(credit["remain"], 100000);
  EXPECT_EQ(credit["aliveStatus"], 1);
  EXPECT_TRUE(shop.books_of("PayBooks", sale).empty());
  const auto receipts = shop.books_of("CashBooks", sale);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 600000);
  EXPECT_EQ(cash_balance(shop), cash + 600000);
  EXPECT_EQ(number_of(shop.shop_row(), "debtFromSeller"), seller_debt + 100000);
  EXPECT_EQ(number_of(shop.contact_row(), "debtFromSeller"), 100000);
}

TEST(OrderPayKeepExcess, RefusalsWriteNothing) {
  PayShop shop;
  const std::string open = shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}});
  const std::string done = shop.seed_sale({{"statusOfOrder", 5}, {"orderType", 1}, {"netAmount", 500000}});
  const std::string later_paid =
      shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}, {"moneyPay", 100}});
  shop.seed_pay(later_paid, {{"amount", 100}, {"time", time_from_now(5)}});
  const std::string unbooked =
      shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}, {"moneyPay", 100}});
  shop.seed_pay(unbooked, {{"amount", 100}, {"time", time_from_now(-30)}});
  TJson no_expectation = keep_body(open, 500000, 600000);
  no_expectation.erase("expectedDebtPaymentAmount");

  const std::string state =
      "Chỉ giữ tiền thừa khi thanh toán hoặc hoàn thành đơn giao sau đang xử lý, chưa có trả hàng hoặc cấn trừ.";
  const std::pair<TJson, std::string> cases[] = {
      {keep_body(done, 500000, 600000), state},
      {keep_body(later_paid, 499900, 600000), "Thời gian giữ tiền thừa phải sau lần thanh toán trước của đơn."},
      // 100 paid before without a receipt in the cash book.
      {keep_body(unbooked, 499900, 600000),
       "Các khoản thu trước của đơn chưa khớp. Vui lòng đối soát trước khi giữ tiền thừa."},
      {keep_body(open, 500000, 500000), "Không có tiền thừa để ghi vào công nợ."},
      {keep_body(open, 400000, 600000), "Tiền thanh toán đơn phải bằng tổng tiền hàng khi giữ tiền thừa."},
      {no_expectation, "Vui lòng mở lại thanh toán và xác nhận số tiền trừ vào nợ cũ."},
  };
  const auto before = shop.snapshot();
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(shop.pay(body), refusal(message)) << body.dump();
  }
  EXPECT_EQ(shop.snapshot(), before);
}

}  // namespace
