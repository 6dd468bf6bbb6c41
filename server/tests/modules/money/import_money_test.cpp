// The money books behind the import routes, through a real server: an import
// order paid in part leaves its payment voucher and the money-source move;
// made smaller than what was paid, with part of the excess refunded, it
// leaves the refund receipt and the supplier's debt for the rest, on the
// supplier and in the shop's totals.
#include <gtest/gtest.h>

#include "../import_export/import_fixture.hpp"
#include "modules/money/book_kinds.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

const std::string kCashId(kCashSource);

TEST(ImportOrderMoney, PaymentThenRefundLeaveMatchingBooks) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà Phân Phối", "0900000021");
  TJson body = shop.order_body(supplier, {{beer, 10, 100}}, 400);
  body["typeOfMoneyId"] = kCashId;
  const double cash_before = read_json_f64(shop.shop_row()["mapSourceMoney"][kCashId]);
  const std::string id = shop.create_order(body)["orderId"];

  auto vouchers = shop.rows("CashBooks", {F::Eq("referFromId", id)});
  ASSERT_EQ(vouchers.size(), 1u);
  EXPECT_EQ(vouchers[0]["type"], 2);
  EXPECT_EQ(vouchers[0]["amount"], 400);
  EXPECT_EQ(vouchers[0]["referFromName"], "Import_Order");
  EXPECT_EQ(vouchers[0]["classifyId"], std::string(kImportCategory));
  EXPECT_EQ(vouchers[0]["note"], "Thanh toán trước một phần cho đơn nhập hàng NH1 của Nhà Phân Phối");
  EXPECT_EQ(read_json_f64(shop.shop_row()["mapSourceMoney"][kCashId]), cash_before - 400);
  EXPECT_TRUE(shop.rows("PayBooks").empty());  // an ordered import owes nothing yet

  TJson smaller = shop.order_body(supplier, {{beer, 3, 100}});
  smaller["orderId"] = id;
  smaller.erase("moneyPay");
  smaller.erase("typeOfMoneyId");
  smaller["refundData"] = {{"moneyPay", 60}, {"typeOfMoneyId", kCashId}};
  TJson updated = shop.put("/importOrder/update", smaller);
  ASSERT_EQ(updated.value("error", TJson("?")), nullptr) << updated.dump();

  auto refunds = shop.rows("CashBooks", {F::Eq("type", 1)});
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["amount"], 60);
  EXPECT_EQ(refunds[0]["note"], "Nhà cung cấp hoàn tiền thừa đã trả khi cập nhật đơn nhập hàng NH1");
  EXPECT_EQ(read_json_f64(shop.shop_row()["mapSourceMoney"][kCashId]), cash_before - 400 + 60);

  auto debts = shop.rows("PayBooks");
  ASSERT_EQ(debts.size(), 1u);
  EXPECT_EQ(debts[0]["type"], 2);  // the supplier still owes 400 - 300 - 60
  EXPECT_EQ(debts[0]["amount"], 40);
  EXPECT_EQ(debts[0]["contactId"], supplier);
  EXPECT_EQ(debts[0]["note"], "Nhà cung cấp chưa hoàn lại tiền trả trước khi cập nhật đơn nhập hàng NH1");
  const Json totals = shop.shop_row();
  EXPECT_EQ(read_json_f64(totals["debtFromBuyer"]), 40);
  EXPECT_EQ(read_json_f64(totals["noDebtFromBuyer"]), 1);
  EXPECT_EQ(read_json_f64(totals["totalNoDebtFromBuyer"]), 1);
  auto owing = shop.rows("Contacts", {F::Eq("contactId", supplier)});
  ASSERT_EQ(owing.size(), 1u);
  EXPECT_EQ(read_json_f64(owing[0]["debtFromBuyer"]), 40);
}

}  // namespace
