// Payments of several debts in one request (POST /paybook/payV2): the split,
// its checks, the time rule of the UTC+7 day, six-decimal rounding and the
// amount texts of the messages.
#include "modules/money/amount_text.hpp"
#include "paybook_fixture.hpp"

namespace mirel::test {
namespace {


// Builds the body of one payment request. The amount is JSON, so a case can send a number or a
// text such as "50000.5". The employeeId names somebody other than the session's owner on purpose:
// the split test expects the stored payment to carry the owner's id instead.
TJson pay_body(const std::string& contact, const TJson& amount, const TJson& map_amount,
               const std::string& time = "2024-05-02T03:00:00.000Z") {
  TJson body = {{"contactId", contact},
                {"amount", amount},
                {"time", time},
                {"typeOfMoneyId", kCashSourceId},
                {"employeeId", "someone-else"}};
  // A null split leaves the key out altogether, which is how the cases without a split are sent.
  if (!map_amount.is_null()) body["mapAmount"] = map_amount;
  return body;
}

TEST(PayBookPayment, AmountTexts) {
  // The texts group thousands with dots, put a comma before the decimals and keep at most three of
  // them without trailing zeros, so 12.0004 gives "12" and 7.1234 gives "7,123". The last case
  // shows the upper bound: 1e30 is written as the largest signed 64-bit integer.
  const std::vector<std::pair<double, std::string>> cases = {
      {1234567.5, "1.234.567,5"},
      {1234567, "1.234.567"},
      {0.25, "0,25"},
      {12.0004, "12"},
      {7.1234, "7,123"},
      {100000, "100.000"},
      {0, "0"},
      {-2000, "-2.000"},
      {1e30, "9.223.372.036.854.775.807"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(format_amount_text(x), text) << x;
}

TEST(PayBookPayment, SplitsThePaymentOverTheDebts) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string a = shop.create_debt(c, 2, 30000, kDay);
  std::string b = shop.create_debt(c, 2, 50000, kDay);
  std::string skipped = shop.create_debt(c, 2, 10, kDay);
  // The shares add up to the amount, 30000 + 20000.5 = 50000.5, with text and numbers mixed. The
  // debt with a zero share must drop out of both payForIds and mapAmount and stay unpaid.
  TJson reply = shop.post("/paybook/payV2", pay_body(c, "50000.5", {{skipped, 0}, {a, "30000"}, {b, 20000.5}}));
  EXPECT_EQ(reply, kOk);
  auto payments = shop.entries_of_type(22);
  ASSERT_EQ(payments.size(), 1u);
  Json& p = payments.front();
  EXPECT_EQ(p["payForIds"], Json({a, b}));
  EXPECT_EQ(p["mapAmount"], Json({{a, 30000}, {b, 20000.5}}));
  EXPECT_EQ(p["amount"], 50000.5);
  EXPECT_EQ(p["employeeId"], shop.session.ownerId);
  EXPECT_EQ(p["time"], "2024-05-02T03:00:00.000Z");
  EXPECT_TRUE(p["remain"].is_null());
  EXPECT_EQ(shop.entry(a)["remain"], 0);
  EXPECT_EQ(shop.entry(a)["paid"], 30000);
  EXPECT_EQ(shop.entry(a)["aliveStatus"], 1);
  EXPECT_EQ(shop.entry(b)["remain"], 29999.5);
  EXPECT_EQ(shop.entry(skipped)["paid"], 0);
  // What is left of the three debts: 0 + 29999.5 + 10.
  EXPECT_EQ(shop.contact(c)["debtFromBuyer"], 30009.5);

  // The shop's own debts give a payment of type 11.
  std::string owed = shop.create_debt(c, 1, 100, kDay);
  EXPECT_EQ(shop.post("/paybook/payV2", pay_body(c, 100, {{owed, 100}})), kOk);
  EXPECT_EQ(shop.entries_of_type(11).size(), 1u);
}

TEST(PayBookPayment, SplitChecksBeforeAnyDebtIsRead) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string a = shop.create_debt(c, 2, 2000000, kDay);
  const TJson none = refusal("Phải chọn ít nhất 1 khoản nợ để thanh toán");
  // x is the amount asked for and y the sum of the shares, both already in the form
  // format_amount_text gives.
  auto mismatch = [](const std::string& x, const std::string& y) {
    return refusal("Tổng tiền thanh toán (" + x + "đ) không khớp với tổng số tiền trả cho các khoản nợ (" + y + "đ)");
  };
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  // A negative share is answered as invalid even though its amount is 0, so the shares' validity
  // takes precedence over the nothing-to-pay answer. A missing split counts as a sum of 0.
  const std::vector<Case> cases = {
      {"nothing to pay", pay_body(c, 0, nullptr), none},
      {"only zeros", pay_body(c, 0, {{a, 0}}), none},
      {"no split", pay_body(c, 100000, nullptr), mismatch("100.000", "0")},
      {"fraction off", pay_body(c, 1234567.5, {{a, 1234567}}), mismatch("1.234.567,5", "1.234.567")},
      {"negative share", pay_body(c, 0, {{a, -1}}), kValidate},
      {"boolean share", pay_body(c, 1, {{a, true}}), kValidate},
      {"text share", pay_body(c, 1, {{a, "mot"}}), kValidate},
      {"infinite share", pay_body(c, 1, {{a, "inf"}}), kValidate},
      {"future time", pay_body(c, 1, {{a, 1}}, "2099-01-01T00:00:00.000Z"), kValidate},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.post("/paybook/payV2", k.body), k.answer) << k.name;
  // All cases share one shop, so these two checks cover every refusal above at once.
  EXPECT_EQ(shop.entries_of_type(22).size(), 0u);
  EXPECT_EQ(shop.entry(a)["remain"], 2000000);

  // Six-decimal rounding makes 100000.0000004 and 100000 the same amount.
  EXPECT_EQ(shop.post("/paybook/payV2", pay_body(c, 100000.0000004, {{a, 100000}})), kOk);
}

TEST(PayBookPayment, DebtChecksLeaveEveryDebtAsItWas) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string other = shop.seed_contact("Bình");
  std::string debt = shop.create_debt(c, 2, 100, kDay);
  std::string owed = shop.create_debt(c, 1, 100, kDay);
  std::string foreign = shop.create_debt(other, 2, 100, kDay);
  std::string closed = shop.seed_entry(c, 2, 100, kDay, {{"aliveStatus", 0}});
  // The payment is given something left to pay, so that its type, not an empty remain, is what
  // gets it refused.
  std::string payment = shop.seed_entry(c, 22, 10, kDay, {{"remain", 10}});
  // 17:00Z on 1 May is midnight of 2 May in UTC+7. The payment in its case comes one second
  // earlier, at 23:59:59 local time on 1 May, and so falls on the day before the debt.
  std::string next_day = shop.seed_entry(c, 2, 100, "2024-05-01T17:00:00.000Z");
  const TJson not_exist = refusal("Không tồn tại khoản nợ");
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  // The share of 0.0000004 matches its amount and passes the split check, but is refused at the
  // debt, like 101 against a remain of 100.
  const std::vector<Case> cases = {
      {"other contact", pay_body(c, 10, {{foreign, 10}}), not_exist},
      {"unknown id", pay_body(c, 10, {{"nope", 10}}), not_exist},
      {"a payment", pay_body(c, 10, {{payment, 10}}), not_exist},
      {"closed", pay_body(c, 10, {{closed, 10}}), refusal("Không thể thao tác với giao dịch đã đóng")},
      {"above remain", pay_body(c, 101, {{debt, 101}}), refusal("Số tiền không hợp lệ")},
      {"below a millionth", pay_body(c, 0.0000004, {{debt, 0.0000004}}), refusal("Số tiền không hợp lệ")},
      {"both sides", pay_body(c, 20, {{debt, 10}, {owed, 10}}),
       refusal("Không được thanh toán cho các khoản nợ khác loại trong cùng 1 lượt. Vui lòng tách thành nhiều lượt "
               "thanh toán.")},
      {"debt on the next local day", pay_body(c, 10, {{next_day, 10}}, "2024-05-01T16:59:59.000Z"),
       refusal("Thời gian trả nợ không được sớm hơn thời gian phát sinh khoản nợ")},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.post("/paybook/payV2", k.body), k.answer) << k.name;
  // The one entry of type 22 is the payment seeded above; a refused request must not add another.
  EXPECT_EQ(shop.entries_of_type(22).size(), 1u);
  for (const std::string& id : {debt, owed, foreign}) EXPECT_EQ(shop.entry(id)["paid"], 0) << id;
}

TEST(PayBookPayment, AnEarlierPaymentOnTheDebtsDayMovesAfterTheLatestDebt) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  // 17:00Z and 23:00Z of 1 May are both 2 May in UTC+7.
  std::string early = shop.create_debt(c, 2, 100, "2024-05-01T20:00:00.000Z");
  std::string late = shop.create_debt(c, 2, 100, "2024-05-01T23:00:00.000Z");
  // The payment is earlier than both debts, but on their local day, so it is accepted rather than
  // refused.
  ASSERT_EQ(shop.post("/paybook/payV2", pay_body(c, 20, {{early, 10}, {late, 10}}, "2024-05-01T17:00:00.000Z")), kOk);
  auto payments = shop.entries_of_type(22);
  ASSERT_EQ(payments.size(), 1u);
  // The stored time is one second after the later debt, which keeps the payment behind both debts
  // when entries are ordered by time.
  EXPECT_EQ(payments.front()["time"], "2024-05-01T23:00:01.000Z");
  // The two debts of 100 less the 20 paid.
  EXPECT_EQ(shop.entry(payments.front()["payBookId"])["debtAmount"], 180);
}

}  // namespace
}  // namespace mirel::test
