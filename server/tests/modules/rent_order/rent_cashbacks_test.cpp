// Money handed back on a returned rental through a real server: the cap on
// what is still owed, the running total and returnLevel, and taking the
// newest instalment back by each of its three ways, with the pay book, the
// cash book and the customer's debt kept right.
#include <gtest/gtest.h>

#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

const std::string kNotNewest =
    "Chỉ có thể hủy khoản cashback mới nhất. Khoản cashback truyền lên không trùng khoản gần nhất.";

Json returned(Json extra) {
  if (!extra.contains("arrayCashback")) extra["arrayCashback"] = Json::array();
  return {{"statusOfOrder", 5}, {"moneyFromCustomer", 300000}, {"extraInfo", std::move(extra)}};
}

TJson cashback(const std::string& id, double amount, const std::string& time = {}) {
  TJson body = {{"orderId", id}, {"typeOfMoneyId", "cash"}, {"moneyPay", amount}};
  if (!time.empty()) body["time"] = time;
  return body;
}

TEST(RentCashbacks, CreateIsCappedByWhatIsStillOwed) {
  RentShop shop;
  const std::string id = shop.seed_rent(returned({{"needReturnMoney", 150000}, {"cashback", 50000}}));
  const std::string unknown = shop.seed_rent(returned(Json::object()));
  const std::string no_list = shop.seed_rent({{"statusOfOrder", 5}, {"extraInfo", {{"needReturnMoney", 1}}}});
  const std::string renting = shop.seed_rent({{"statusOfOrder", 4}});
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(id, 150000)),
            refusal("Số tiền thanh toán (150.000đ) vượt quá số cần thanh toán (100.000đ)"));
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(unknown, 10)),
            refusal("Số tiền thanh toán (10đ) vượt quá số cần thanh toán (NaNđ)"));
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(no_list, 1)),
            refusal("Số tiền thanh toán (1đ) vượt quá số cần thanh toán (1đ)"));
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(renting, 1)), refusal(kBadStatus));
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(id, 0)), refusal(kValidateMessage));
  EXPECT_EQ(shop.snapshot(), before);

  // A zero running total would start the list afresh; here 50000 stays.
  const std::string at = time_from_now(-10);
  const TJson part = shop.post("/rentOrder/createCashback", cashback(id, 40000, at));
  ASSERT_TRUE(ok(part)) << part.dump();
  EXPECT_EQ(keys_of(part), (std::vector<std::string>{"error", "extraInfo", "moneyFromCustomer"}));
  EXPECT_EQ(part["extraInfo"]["cashback"], 90000);
  EXPECT_EQ(part["moneyFromCustomer"], 260000);
  EXPECT_EQ(shop.order(id)["returnLevel"], 11);
  EXPECT_EQ(shop.post("/rentOrder/createCashback", cashback(id, 60000, at)),
            refusal("Thời gian cần muộn hơn khoản thanh toán gần nhất"));
  const TJson rest = shop.post("/rentOrder/createCashback", cashback(id, 60000, time_from_now(-5)));
  ASSERT_TRUE(ok(rest)) << rest.dump();
  EXPECT_EQ(shop.order(id)["returnLevel"], 0);
  EXPECT_EQ(shop.order(id)["extraInfo"]["arrayCashback"].size(), 2u);
}

// No debt entry of the order: the newest instalment alone goes (an older one
// at the same instant stays), with the voucher of its amount; the pay book
// gets a debt entry only for the whole amount owed.
TEST(RentCashbacks, DeleteReopensOnlyTheNewestInstalment) {
  RentShop shop;
  shop.open_shift();
  const std::string at = time_from_now(-10);
  const Json entries = {{{"moneyPay", 30000}, {"typeOfMoneyId", "cash"}, {"time", at}},
                        {{"moneyPay", 70000}, {"typeOfMoneyId", "cash"}, {"time", at}}};
  const std::string id =
      shop.seed_rent(returned({{"needReturnMoney", 70000}, {"cashback", 100000}, {"arrayCashback", entries}}));
  const Json voucher = {{"shopId", shop.session.shopId}, {"referFromId", id}, {"referFromName", "Rent_Order"},
                        {"typeOfMoneyId", "cash"}, {"time", at}};
  Json receipt = voucher;  // a receipt of the same amount at the same instant is no voucher
  receipt["type"] = 1;
  receipt["amount"] = 70000;
  shop.insert("CashBooks", receipt);
  Json paid_out = voucher;
  paid_out["type"] = 2;
  paid_out["amount"] = 70000;
  const std::string paid_out_id = shop.insert("CashBooks", paid_out)["cashBookId"];
  const double debt_before = number_field(shop.shop_row(), "debtFromSeller");

  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", time_from_now(-20)}}), refusal(kNotNewest));
  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}}), (TJson{{"error", nullptr}}));
  const Json order = shop.order(id);
  EXPECT_EQ(order["extraInfo"]["arrayCashback"], (Json{entries[0]}));
  EXPECT_EQ(order["extraInfo"]["cashback"], 30000);
  EXPECT_EQ(order["moneyFromCustomer"], 370000);
  EXPECT_EQ(order["returnLevel"], 11);
  const auto receipts = shop.receipts(id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["type"], 1);
  EXPECT_NE(receipts[0]["cashBookId"], paid_out_id);
  EXPECT_EQ(shop.balance("cash"), 70000);
  EXPECT_EQ(shop.shift_lines().at(0)["action"], "Cashback_Delete");
  const auto debts = shop.rows("PayBooks", {F::Eq("referFromId", id)});
  ASSERT_EQ(debts.size(), 1u);
  EXPECT_EQ(debts[0]["type"], 1);
  EXPECT_EQ(debts[0]["remain"], 70000);
  EXPECT_EQ(number_field(shop.shop_row(), "debtFromSeller"), debt_before + 70000);
  EXPECT_EQ(number_field(shop.rows("Contacts", {F::Eq("contactId", shop.customer)}).at(0), "debtFromSeller"), 70000);
}

// A debt entry nothing paid: it grows by the amount; the running debts of
// the seller side are rebuilt, rounded to six decimals, and an entry off by
// no more than 0.000001 is left as stored.
TEST(RentCashbacks, DeleteGrowsTheUnpaidDebtAndRebuildsTheRunningDebt) {
  RentShop shop;
  const std::string at = time_from_now(-10);
  const std::string id = shop.seed_rent(returned(
      {{"cashback", 0.2}, {"arrayCashback", {{{"moneyPay", 0.2}, {"typeOfMoneyId", "cash"}, {"time", at}}}}}));
  const Json base = {{"shopId", shop.session.shopId}, {"contactId", shop.customer}, {"aliveStatus", 1}, {"type", 1}};
  Json older = base;
  older.update(Json{{"amount", 70000}, {"debtAmount", 70000.0000004}, {"time", time_from_now(-50)}, {"referFromId", "x"}});
  const std::string older_id = shop.insert("PayBooks", older)["payBookId"];
  Json debt = base;
  debt.update(Json{{"amount", 0.1}, {"remain", 0.1}, {"time", time_from_now(-40)}, {"referFromId", id},
                   {"referFromName", "Rent_Order"}, {"note", "Nợ thuê"}});
  const std::string debt_id = shop.insert("PayBooks", debt)["payBookId"];

  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}}), (TJson{{"error", nullptr}}));
  const Json grown = shop.rows("PayBooks", {F::Eq("payBookId", debt_id)}).at(0);
  EXPECT_DOUBLE_EQ(number_field(grown, "amount"), 0.30000000000000004);
  EXPECT_EQ(grown["debtAmount"], 70000.3);
  EXPECT_EQ(shop.rows("PayBooks", {F::Eq("payBookId", older_id)}).at(0)["debtAmount"], 70000.0000004);
  EXPECT_EQ(shop.order(id)["returnLevel"], 10);
  EXPECT_EQ(shop.rows("Contacts", {F::Eq("contactId", shop.customer)}).at(0)["debtFromSeller"], 70000.3);
}

// A debt entry with payments: only the instalment's own payment may go.
TEST(RentCashbacks, DeleteCancelsTheInstalmentsPayment) {
  RentShop shop;
  const std::string at = time_from_now(-10);
  const Json entry = {{"moneyPay", 40000}, {"typeOfMoneyId", "cash"}, {"time", at}};
  const std::string id = shop.seed_rent(returned({{"cashback", 40000}, {"arrayCashback", {entry}}}));
  const Json base = {{"shopId", shop.session.shopId}, {"contactId", shop.customer}, {"aliveStatus", 1}};
  Json debt = base;
  debt.update(Json{{"type", 1}, {"amount", 100000}, {"paid", 40000}, {"remain", 60000},
                   {"time", time_from_now(-60)}, {"referFromId", id}, {"referFromName", "Rent_Order"}});
  const std::string debt_id = shop.insert("PayBooks", debt)["payBookId"];
  Json payment = base;
  payment.update(Json{{"type", 11}, {"amount", 40000}, {"time", at}, {"payForIds", {debt_id}},
                      {"mapAmount", {{debt_id, 40000}}}});
  const std::string payment_id = shop.insert("PayBooks", payment)["payBookId"];
  Json young = payment;
  young.update(Json{{"amount", 5000}, {"time", time_from_now(-5)}, {"mapAmount", {{debt_id, 5000}}}});
  const std::string young_id = shop.insert("PayBooks", young)["payBookId"];

  const auto before = shop.snapshot();
  const TJson young_answer = shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}});
  EXPECT_EQ(young_answer.value("ms", ""), "Không thể xóa thanh toán này vì đang còn thanh toán khác sau nó");
  EXPECT_EQ(shop.snapshot(), before);

  shop.update("PayBooks", {{"aliveStatus", 0}, {"time", time_from_now(-30)}}, {F::Eq("payBookId", young_id)});
  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}}), (TJson{{"error", nullptr}}));
  EXPECT_TRUE(shop.rows("PayBooks", {F::Eq("payBookId", payment_id)}).empty());
  const Json restored = shop.rows("PayBooks", {F::Eq("payBookId", debt_id)}).at(0);
  EXPECT_EQ(restored["paid"], 0);
  EXPECT_EQ(restored["remain"], 100000);
  // The sell-order listener of Cancel_Pay_Data takes the instalment off.
  const Json order = shop.order(id);
  EXPECT_EQ(order["extraInfo"]["arrayCashback"], Json::array());
  EXPECT_EQ(order["extraInfo"]["cashback"], 0);
}

// The debt a payment settled names a sale's order payments: of two at the
// payment's time and share, the one created last goes; two created at the
// same instant cannot be told apart and nothing changes.
TEST(RentCashbacks, DeleteTellsOrderPaymentsApartByCreation) {
  RentShop shop;
  const std::string at = time_from_now(-10);
  const Json entry = {{"moneyPay", 40000}, {"typeOfMoneyId", "cash"}, {"time", at}};
  const std::string id = shop.seed_rent(returned({{"cashback", 40000}, {"arrayCashback", {entry}}}));
  const Json base = {{"shopId", shop.session.shopId}, {"contactId", shop.customer}, {"aliveStatus", 1}};
  Json debt = base;
  debt.update(Json{{"type", 1}, {"amount", 40000}, {"paid", 40000}, {"remain", 0}, {"time", time_from_now(-60)},
                   {"referFromId", id}, {"referFromName", "Sell_Order"}});
  const std::string debt_id = shop.insert("PayBooks", debt)["payBookId"];
  Json payment = base;
  payment.update(Json{{"type", 11}, {"amount", 40000}, {"time", at}, {"payForIds", {debt_id}},
                      {"mapAmount", {{debt_id, 40000}}}});
  shop.insert("PayBooks", payment);
  const Json pay = {{"shopId", shop.session.shopId}, {"orderId", id}, {"amount", 40000}, {"time", at},
                    {"typeOfMoneyId", "cash"}, {"createdAt", "2024-01-01T00:00:00.000Z"}};
  const std::string first = shop.insert("OrderPays", pay)["orderPayId"];
  const std::string second = shop.insert("OrderPays", pay)["orderPayId"];

  const auto before = shop.snapshot();
  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}}),
            refusal("Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch."));
  EXPECT_EQ(shop.snapshot(), before);

  {
    DbConn conn = shop.db();  // createdAt is written only with a new row
    ASSERT_TRUE(delete_rows(conn, "OrderPays", {F::Eq("orderPayId", second)}));
  }
  Json later = pay;
  later["createdAt"] = "2024-01-02T00:00:00.000Z";
  shop.insert("OrderPays", later);
  EXPECT_EQ(shop.del("/rentOrder/deleteCashback", {{"orderId", id}, {"time", at}}), (TJson{{"error", nullptr}}));
  const auto left = shop.rows("OrderPays", {F::Eq("orderId", id)});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["orderPayId"], first);
}

}  // namespace
