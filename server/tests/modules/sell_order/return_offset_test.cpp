// A return whose refund is partly settled against what the customer owes
// the shop (a counter offset): booked once, by the offset, not again by the
// money listener; a refused offset leaves nothing behind.
#include <gtest/gtest.h>

#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(ReturnOffset, RefundPartlySettledAgainstTheCustomersDebt) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  TJson sale_body = shop.sale(shop.customer, {CreateShop::line(tea, 3, 10000)});
  sale_body["moneyPay"] = 10000;  // 20000 stays owed to the shop
  const TJson sale = shop.created(sale_body);
  ASSERT_EQ(number_of(shop.contact(shop.customer), "debtFromBuyer"), 20000);

  // One tea back (10000): 4000 in cash, 6000 taken off the debt.
  TJson body = ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], 1, 10000)});
  body["moneyPay"] = 4000;
  TJson too_much = body;
  too_much["debtOffsetAmount"] = 6001;
  const std::int64_t before = shop.written_rows() + shop.count("CashBooks") + shop.count("PayBooks");
  EXPECT_EQ(shop.create_return(too_much), refusal("Số tiền cấn trừ vượt quá số tiền cần thanh toán."));
  EXPECT_EQ(shop.written_rows() + shop.count("CashBooks") + shop.count("PayBooks"), before);

  body["debtOffsetAmount"] = 6000;
  const TJson ret = shop.returned(body);
  const std::string id = ret["orderId"];
  EXPECT_EQ(ret["moneyPay"], 10000);
  EXPECT_EQ(ret["extraInfo"]["moneyFromDebt"], 6000);
  EXPECT_EQ(ret["extraInfo"]["posDebtOffset"]["direction"], "return");
  EXPECT_FALSE(ret.contains("debtOffsetAmount"));

  // The cash refund is in the cash book once.
  const auto cash = shop.rows("CashBooks", {StoreFilter::Eq("referFromId", id)});
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["amount"], 4000);
  const auto refunds = shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)});
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["amount"], 4000);
  const Json customer = shop.contact(shop.customer);
  EXPECT_EQ(number_of(customer, "debtFromBuyer"), 14000);
  EXPECT_EQ(number_of(customer, "debtFromSeller"), 0);
  EXPECT_EQ(ret["Contact"]["debtFromBuyer"], 14000);
  EXPECT_EQ(shop.stock_of(tea), 8);
}

}  // namespace
