// The counter debt offset asked for at completion (4 -> 5 with
// debtOffsetAmount): the refusals of the order and the money it takes,
// before any debt is looked at, each leaving the order and the shop as they
// were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const TJson kNotPlainSale =
    refusal("Cấn trừ khi hoàn thành chỉ hỗ trợ đơn bán đang xử lý, không kèm trả hàng hoàn tiền hoặc liệu trình.");
const TJson kMoneyMismatch = refusal("Tiền khách trả không khớp với số còn phải thanh toán sau cấn trừ.");
const TJson kHasDebt = refusal("Đơn đã có khoản ghi nợ. Vui lòng tải lại trước khi hoàn thành.");
const TJson kReceipts = refusal("Phiếu thu không khớp số tiền đã trả. Vui lòng đối soát trước khi cấn trừ công nợ.");

TEST(SellOrderCompletionOffset, RefusalsBeforeTheDebtsAreRead) {
  StatusShop shop;
  // netAmount 500,000, 100,000 paid: an offset of 150,000 with 300,000
  // handed over leaves 250,000 to take now.
  const Json paid = {{"netAmount", 500000}, {"moneyPay", 100000}};
  const TJson offset = {{"moneyPay", 250000}, {"moneyFromCustomer", 300000}, {"debtOffsetAmount", 150000}};
  auto with = [](TJson body, const TJson& extra) {
    body.update(extra);
    return body;
  };
  struct Case {
    std::string order;
    TJson body;
    TJson want;
  };
  std::vector<Case> cases;
  auto paid_with = [&](const Json& extra) {
    Json fields = paid;
    fields.update(extra);
    return fields;
  };
  cases.push_back({shop.order(4, paid_with({{"kindOfOrder", 2}})), offset, kNotPlainSale});
  cases.push_back({shop.order(4, paid_with({{"metaInfo", {{"hasTreatment", true}}}})), offset, kNotPlainSale});
  cases.push_back({shop.order(4, paid_with({{"returnLevel", 1}})), offset, kNotPlainSale});
  cases.push_back({shop.order(4, paid_with({{"extraInfo", {{"moneyFromDebt", "5"}}}})), offset, kNotPlainSale});
  const TJson recall = TJson::array({{{"productId", shop.product({})}, {"itemQuantity", 1}, {"price", 1}}});
  cases.push_back({shop.order(4, paid), with(offset, {{"recalls", recall}}), kNotPlainSale});
  // The money taken must be the smaller of what was handed over and what
  // the offset leaves due.
  cases.push_back({shop.order(4, paid), with(offset, {{"moneyPay", 300000}}), kMoneyMismatch});
  cases.push_back({shop.order(4, paid), with(offset, {{"moneyFromCustomer", nullptr}}), kMoneyMismatch});
  cases.push_back(
      {shop.order(4, paid), with(offset, {{"moneyPay", 200000}, {"moneyFromCustomer", 200000.5}}), kMoneyMismatch});
  const std::string with_debt = shop.order(4, paid);
  shop.book("PayBooks", with_debt, {{"contactId", shop.customer}, {"type", 2}, {"aliveStatus", 1}, {"amount", 1}});
  cases.push_back({with_debt, offset, kHasDebt});
  cases.push_back({shop.order(4, paid), offset, kReceipts});  // paid 100,000 without a receipt
  const std::string sourceless = shop.order(4, paid);
  shop.book("CashBooks", sourceless, {{"type", 1}, {"amount", 100000}});
  cases.push_back({sourceless, offset, kReceipts});
  const std::string refund = shop.order(4, paid);
  shop.book("CashBooks", refund, {{"type", 1}, {"amount", 50000}, {"typeOfMoneyId", "cash"}});
  shop.book("CashBooks", refund, {{"type", 2}, {"amount", 50000}, {"typeOfMoneyId", "cash"}});  // sums agree
  cases.push_back({refund, offset, kReceipts});
  for (const Case& c : cases) {
    const Json before = shop.order_row(c.order);
    const Json shop_before = shop.shop();
    const TJson body = with({{"orderId", c.order}, {"statusOfOrder", 5}, {"time", kStatusLater}}, c.body);
    EXPECT_EQ(shop.post("/sellOrder/updateStatus", body), c.want) << body.dump();
    EXPECT_EQ(shop.order_row(c.order), before);
    EXPECT_EQ(shop.shop(), shop_before);
  }
}

}  // namespace
