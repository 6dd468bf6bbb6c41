// The sell-order listener on kCancelPayData: the order payments a pay-book
// payment made are taken back (the matched rows, moneyPay, typeOfMoneyIds),
// and so is the cash-back it gave rent orders; a book that no longer agrees
// with the orders is refused with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/pay_book_payments.hpp"
#include "sell_listener_fixture.hpp"

using namespace mirel;
using mirel::test::SellListenerTest;

namespace {

// Cancel_Pay_Data events are emitted over orders that a pay-book payment has already paid, and the
// rows left behind are read back. A settled debt is matched to an OrderPays row of its order by
// the payment's time and share; that row is deleted, moneyPay falls and typeOfMoneyIds follows the
// payments that remain. A rent order loses the cash-back entry of that time instead. A debt
// without its match refuses the whole event, unless the event carries the matches itself in
// orderPaysToCancel.
constexpr const char* kEarlier = "2025-06-14T02:00:00.000Z";
constexpr const char* kPaidUtc = "2025-06-15T03:00:00.000Z";
constexpr const char* kPaidLocal = "2025-06-15T10:00:00+07:00";  // the same instant


class SellListenerPayCancel : public SellListenerTest {
 protected:
  // A sale paid 100 in cash and 0 by card at first, then 200 by bank through
  // the pay book; an import paid 50 through the same payment; a rent order
  // paid back 100 earlier and 200 by the same payment.
  void SetUp() override {
    SellListenerTest::SetUp();
    // moneyPay must equal the sum of the payments seeded below, 100 + 0 + 200 = 300, because pay()
    // adds only the OrderPays row and leaves the order as it is.
    seed("SellOrders",
         {{"orderId", "sale"}, {"shopId", "S"}, {"moneyPay", 300}, {"typeOfMoneyIds", {"cash", "card", "bank"}}});
    pay("sale", 100, "cash", kEarlier, "Sell_Order");
    pay("sale", 0, "card", kEarlier, "Sell_Order");
    paid_by_book = pay("sale", 200, "bank", kPaidUtc, "Sell_Order");
    seed("ImportOrders", {{"orderId", "imp"}, {"shopId", "S"}, {"moneyPay", 50}, {"typeOfMoneyIds", {"bank"}}});
    pay("imp", 50, "bank", kPaidUtc, "Import_Order");
    seed("SellOrders",
         {{"orderId", "rent"},
          {"shopId", "S"},
          {"kindOfOrder", 3},
          {"moneyFromCustomer", 0},
          {"extraInfo",
           {{"cashback", 300},
            {"arrayCashback", {{{"moneyPay", 100}, {"time", kEarlier}}, {{"moneyPay", 200}, {"time", kPaidLocal}}}}}}});
  }
  std::string pay(const char* order, int amount, const char* type, const char* time, const char* refer_name) {
    return seed("OrderPays", {{"shopId", "S"},
                              {"orderId", order},
                              {"amount", amount},
                              {"typeOfMoneyId", type},
                              {"time", time},
                              {"payType", 3},
                              {"referName", refer_name}})
        .value("orderPayId", "");
  }
  // payForIds is built from the keys of shares, so the two agree; a test that needs a mismatch
  // edits the result. d4 has a kind the cancel ignores.
  static Json payload(const char* time, const Json& shares) {
    Json ids = Json::array();
    for (const auto& [id, amount] : shares.items()) ids.push_back(id);
    return {{"payBook", {{"payBookId", "payment"}, {"time", time}, {"payForIds", ids}, {"mapAmount", shares}}},
            {"mapRelatePayBook",
             {{"d1", refer("Sell_Order", "sale")},
              {"d2", refer("Import_Order", "imp")},
              {"d3", refer("Rent_Order", "rent")},
              {"d4", refer("Other", "sale")}}}};
  }
  // Gives "order:amount" for each payment left, such as "sale:100", in the order rows() returns
  // them.
  std::vector<std::string> pay_ids() {
    std::vector<std::string> ids;
    for (const Json& p : rows("OrderPays", {})) ids.push_back(std::string(p["orderId"]) + ":" + p["amount"].dump());
    return ids;
  }
  std::string paid_by_book;
};

TEST_F(SellListenerPayCancel, TakesBackThePaymentsAndTheCashBack) {
  // The event's time is in +07:00 form while the payments were seeded in UTC, so they must match
  // as instants, not as text. The share "50" must likewise match the number 50.
  emit("Cancel_Pay_Data", payload(kPaidLocal, {{"d1", 200}, {"d2", "50"}, {"d3", 200}, {"d4", 9}}));
  EXPECT_EQ(pay_ids(), (std::vector<std::string>{"sale:100", "sale:0"}));
  const Json sale = row("SellOrders", "sale");
  EXPECT_EQ(sale["moneyPay"], 100);
  // A payment of 0 left on the order does not bring its money type back.
  EXPECT_EQ(sale["typeOfMoneyIds"], Json({"cash"}));
  const Json import = row("ImportOrders", "imp");
  EXPECT_EQ(import["moneyPay"], 0);
  EXPECT_TRUE(import["typeOfMoneyIds"].empty()) << import["typeOfMoneyIds"];
  Json rent = row("SellOrders", "rent");
  EXPECT_EQ(rent["extraInfo"].dump(),
            R"({"cashback":100,"arrayCashback":[{"moneyPay":100,"time":")" + std::string(kEarlier) + R"("}]})");
  // Cash-back remains, 300 - 200 = 100, so the level is 11; cancelling the last entry below brings
  // it to 10. moneyFromCustomer gets the amounts back: 0 + 200 = 200, then 200 + 100 = 300.
  EXPECT_EQ(rent["returnLevel"], 11);
  EXPECT_EQ(rent["moneyFromCustomer"], 200);

  emit("Cancel_Pay_Data", payload(kEarlier, {{"d3", 100}}));
  rent = row("SellOrders", "rent");
  EXPECT_EQ(rent["extraInfo"].dump(), R"({"cashback":0,"arrayCashback":[]})");
  EXPECT_EQ(rent["returnLevel"], 10);
  EXPECT_EQ(rent["moneyFromCustomer"], 300);
}

TEST_F(SellListenerPayCancel, ABookThatNoLongerAgreesIsRefusedWithNothingWritten) {
  Json missing_debt = payload(kPaidLocal, {{"d1", 200}, {"d3", 200}});
  missing_debt["mapRelatePayBook"].erase("d1");
  // The payment at kPaidLocal is 200, so a share of 150 finds none; at kEarlier the sale has only
  // 100 and 0, so 200 finds none. In the first two cases d3 could be undone alone, and the equal
  // snapshot shows that the refusal of d1 holds back the rent order too.
  const struct {
    const char* name;
    Json payload;
    const char* message;
  } cases[] = {
      {"settled debt not related", missing_debt,
       "Thiếu khoản nợ liên quan. Vui lòng đối soát trước khi hủy thanh toán."},
      {"no payment of that share", payload(kPaidLocal, {{"d1", 150}, {"d3", 200}}),
       "Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch."},
      {"no payment at that time", payload(kEarlier, {{"d1", 200}}),
       "Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = snapshot();
    emit("Cancel_Pay_Data", c.payload);
    EXPECT_EQ(snapshot(), before);
    // The direct call, outside the bus, gives the test the error's code and message.
    auto direct = cancel_order_pays_of_pay_book(conn, c.payload);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().code(), "INVALID_DATA");
    EXPECT_EQ(direct.error().message(), c.message);
  }
}

TEST_F(SellListenerPayCancel, MatchesCarriedByTheEventAreTakenAsGiven) {
  // An empty orderPaysToCancel means no matched payments, so the four rows and moneyPay stay. The
  // rent cash-back does not depend on these matches and is still taken back, 300 - 200 = 100.
  Json none = payload(kPaidLocal, {{"d1", 200}, {"d3", 200}});
  none["orderPaysToCancel"] = Json::object();
  emit("Cancel_Pay_Data", none);
  EXPECT_EQ(pay_ids().size(), 4u);
  EXPECT_EQ(row("SellOrders", "sale")["moneyPay"], 300);
  EXPECT_EQ(row("SellOrders", "rent")["extraInfo"]["cashback"], 100);

  // A carried match is not checked against the book again.
  Json carried = payload(kEarlier, {{"d1", 1}});
  const Json cash = rows("OrderPays", {StoreFilter::Eq("typeOfMoneyId", "cash")}).at(0);
  // The carried cash payment is 100 although the book's share is 1. Its row is deleted and its own
  // amount taken off, 300 - 100 = 200. Of the payments left, the card's 0 adds no money type, so
  // only bank stays.
  carried["orderPaysToCancel"] = {
      {"d1", {{"payment", cash}, {"payments", rows("OrderPays", {StoreFilter::Eq("orderId", "sale")})}}}};
  emit("Cancel_Pay_Data", carried);
  EXPECT_EQ(pay_ids(), (std::vector<std::string>{"sale:0", "sale:200", "imp:50"}));
  EXPECT_EQ(row("SellOrders", "sale")["moneyPay"], 200);
  EXPECT_EQ(row("SellOrders", "sale")["typeOfMoneyIds"], Json({"bank"}));
}

TEST_F(SellListenerPayCancel, APaymentThroughTheBookIsUndoneByItsCancel) {
  seed("SellOrders", {{"orderId", "fresh"}, {"shopId", "S"}, {"moneyPay", 0}});
  const Json books = {{"f1", refer("Sell_Order", "fresh")}};
  // The payment is made with 0.1000000001 and cancelled with 0.1, at the same instant written in
  // UTC. Shares this close must still match, and moneyPay must end at exactly 0 with no tiny
  // remainder.
  emit("Pay_PayBookV2", {{"shop", {{"shopId", "S"}}},
                         {"time", kPaidLocal},
                         {"typeOfMoneyId", "bank"},
                         {"payForIds", {"f1"}},
                         {"mapPayBooks", books},
                         {"mapAmount", {{"f1", 0.1000000001}}}});
  ASSERT_EQ(rows("OrderPays", {StoreFilter::Eq("orderId", "fresh")}).size(), 1u);
  emit("Cancel_Pay_Data", {{"payBook", {{"time", kPaidUtc}, {"payForIds", {"f1"}}, {"mapAmount", {{"f1", 0.1}}}}},
                           {"mapRelatePayBook", books}});
  EXPECT_TRUE(rows("OrderPays", {StoreFilter::Eq("orderId", "fresh")}).empty());
  EXPECT_EQ(row("SellOrders", "fresh")["moneyPay"], 0);
  EXPECT_TRUE(row("SellOrders", "fresh")["typeOfMoneyIds"].empty());
}

TEST_F(SellListenerPayCancel, RentDebtsOfAnotherShopOrNothingSettledWriteNothing) {
  Json elsewhere = payload(kPaidLocal, {{"d3", 200}});
  // The rent order belongs to shop S, so a debt that names shop T must not reach it.
  elsewhere["mapRelatePayBook"]["d3"]["shopId"] = "T";
  Json nothing = payload(kPaidLocal, Json::object());
  nothing["payBook"].erase("payForIds");
  const Json before = snapshot();
  for (const Json& p : {elsewhere, nothing, Json("not an object")}) {
    emit("Cancel_Pay_Data", p);
    EXPECT_EQ(snapshot(), before) << p.dump();
  }
}

}  // namespace
