// Undoing a payment (DELETE /paybook/cancelPayData): the debts get their
// shares back, and the order payment of each document debt must be found.
#include "paybook_fixture.hpp"

namespace mirel::test {
namespace {

// The debts are a day older than the payment. The payment and each seeded order payment both carry
// kPayTime, so the cases differ only in amount and creation time.
const std::string kDebtTime = "2024-05-01T03:00:00.000Z";
const std::string kPayTime = "2024-05-02T03:00:00.000Z";

// Contact owing 350, who then pays 300: the hand debt goes from 100 to 0 and the sale debt from
// 250 to 50. Member initializers run in declaration order, so c must stay above the two debts that
// use it.
struct PaidSale : PayBookShop {
  std::string c = seed_contact("An");
  std::string hand = create_debt(c, 2, 100, kDebtTime);
  // Inserted directly because the create route does not keep a referFromId sent to it. debtAmount
  // is the running total up to this entry, 100 + 250 = 350.
  std::string sale =
      seed_entry(c, 2, 250, kDebtTime, {{"referFromName", "Sell_Order"}, {"referFromId", "O1"}, {"debtAmount", 350}});
  std::string payment;

  PaidSale() {
    TJson paid = post("/paybook/payV2", {{"contactId", c},
                                         {"amount", 300},
                                         {"time", kPayTime},
                                         {"typeOfMoneyId", kCashSourceId},
                                         {"mapAmount", {{hand, 100}, {sale, 200}}}});
    EXPECT_TRUE(ok(paid)) << paid.dump();
    // at(0) throws when no payment entry was stored, so a case cannot go on with an empty id.
    payment = entries_of_type(22).at(0)["payBookId"];
    // The sell-order listener recorded the payment on O1; each case seeds
    // the order payments it tests instead.
    DbConn conn = open_server_db(*server);
    EXPECT_TRUE(delete_rows(conn, "OrderPays", {StoreFilter::Eq("orderId", "O1")}));
  }
  // The time is fixed to the payment's own, while created lets a case make two rows tie or differ.
  void seed_order_pay(double amount, const std::string& created) {
    insert("OrderPays", {{"shopId", session.shopId},
                         {"orderId", "O1"},
                         {"time", kPayTime},
                         {"amount", amount},
                         {"createdAt", created}});
  }
  TJson cancel() { return del("/paybook/cancelPayData", {{"payBookId", payment}}); }
};

const TJson kMismatch = refusal("Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch.");

TEST(PayBookCancelPayment, GivesEveryDebtItsShareBack) {
  PaidSale shop;
  shop.seed_order_pay(200, "2024-05-02T03:00:00.000Z");
  // The row seeded above matches the sale debt's share of 200, not the payment's total of 300.
  EXPECT_EQ(shop.cancel(), kOk);
  EXPECT_FALSE(shop.entry_exists(shop.payment));
  EXPECT_EQ(shop.entry(shop.hand)["remain"], 100);
  EXPECT_EQ(shop.entry(shop.hand)["paid"], 0);
  // 50 left after the payment plus the returned 200.
  EXPECT_EQ(shop.entry(shop.sale)["remain"], 250);
  EXPECT_EQ(shop.contact(shop.c)["debtFromBuyer"], 350);
  // The first cancel deleted the entry, so repeating it is refused and cannot return the shares
  // twice.
  EXPECT_EQ(shop.cancel(), refusal("Không tồn tại khoản nợ"));
}

TEST(PayBookCancelPayment, OrderPaymentMustMatchOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> pays;  // amount, createdAt
    bool cancels;
  };
  // Two equal amounts created at the same moment cannot be told apart and are refused. One second
  // between them is enough for the newer row to be taken.
  const std::vector<Case> cases = {
      {"missing", {}, false},
      {"other amount", {{150, "2024-05-02T03:00:00.000Z"}}, false},
      {"two alike", {{200, "2024-05-02T03:00:00.000Z"}, {200, "2024-05-02T03:00:00.000Z"}}, false},
      {"newest of two", {{200, "2024-05-02T03:00:00.000Z"}, {200, "2024-05-02T03:00:01.000Z"}}, true},
  };
  for (const Case& k : cases) {
    PaidSale shop;
    for (const auto& [amount, created] : k.pays) shop.seed_order_pay(amount, created);
    TJson answer = shop.cancel();
    EXPECT_EQ(answer, k.cancels ? kOk : kMismatch) << k.name;
    EXPECT_EQ(shop.entry_exists(shop.payment), !k.cancels) << k.name;
    // The hand debt has no order behind it, yet it must stay at 0 when the sale debt's order
    // payment fails to match: the cancel is all or nothing.
    EXPECT_EQ(shop.entry(shop.hand)["remain"], k.cancels ? 100 : 0) << k.name;
  }
}

TEST(PayBookCancelPayment, Refusals) {
  PaidSale shop;
  shop.seed_order_pay(200, kPayTime);
  std::string missing_debt =
      shop.seed_entry(shop.c, 22, 10, kPayTime, {{"payForIds", {"gone"}}, {"mapAmount", {{"gone", 10}}}});
  std::string closed = shop.seed_entry(shop.c, 22, 10, kPayTime, {{"aliveStatus", 0}});
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  const std::vector<Case> cases = {
      {"a debt", {{"payBookId", shop.hand}}, refusal("Không tồn tại khoản nợ")},
      {"closed", {{"payBookId", closed}}, refusal("Không thể thao tác với giao dịch đã đóng")},
      {"missing debt",
       {{"payBookId", missing_debt}},
       refusal("Thiếu khoản nợ liên quan. Vui lòng đối soát trước khi hủy thanh toán.")},
      {"empty id", {{"payBookId", ""}}, kValidate},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.del("/paybook/cancelPayData", k.body), k.answer) << k.name;
  // Done after the table, whose cases need an active contact. The order payment of 200 still
  // matches, so the inactive contact is the one reason left to refuse.
  shop.set_contact(shop.c, {{"active", false}});
  EXPECT_EQ(shop.cancel(), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"));
  EXPECT_TRUE(shop.entry_exists(shop.payment));
}

}  // namespace
}  // namespace mirel::test
