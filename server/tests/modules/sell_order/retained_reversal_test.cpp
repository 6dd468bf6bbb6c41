// Undoing a booked kept excess on a clean cancel: the checks that nothing was
// built on it, and the books as they were before the booking.
#include <gtest/gtest.h>

#include <functional>

#include "retained_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kUnfinished =
    "INVALID_DATA: Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi thao tác tiếp; không tạo "
    "lại khoản thu.";
constexpr const char* kPaymentChanged =
    "INVALID_DATA: Khoản thanh toán nợ cũ đã thay đổi. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kDebtChanged = "INVALID_DATA: Khoản nợ cũ đã thay đổi. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kCreditUsed =
    "INVALID_DATA: Tiền thừa giữ lại của đơn đã được trả hoặc cấn trừ. Vui lòng hủy các giao dịch sử dụng khoản tiền "
    "này trước khi hủy đơn.";
constexpr const char* kReceiptChanged =
    "INVALID_DATA: Phiếu thu giữ tiền thừa không khớp. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kOrderReceipts =
    "INVALID_DATA: Các khoản thu của đơn không khớp. Vui lòng đối soát trước khi hủy đơn.";

struct RetainedReversal : RetainedShop {
  // A counter sale of 400 paid with 500, booked with the cashier's amount;
  // `before` holds the books as they were before the sale's payment.
  Json booked_sale(double expected) {
    Json order = new_sale(500, 400);
    before = books();
    pay(order, 400);
    EXPECT_EQ(error_text(book(order, expected)), "ok");
    return stored(order);
  }
  Json stored(const Json& order) { return row("SellOrders", order["orderId"]); }
  Json record(const Json& order) { return stored(order)["extraInfo"]["retainedChange"]; }

  Json before;
};

TEST_F(RetainedReversal, CreditBookingIsUndone) {
  Json order = booked_sale(0);
  const Json kept = record(order);
  ASSERT_EQ(shop_number("debtFromSeller"), 140);

  auto totals = reverse_retained_change(db.conn, order, "E9");
  ASSERT_TRUE(totals) << totals.error().text();
  EXPECT_EQ(totals->debtFromBuyer, 0);
  EXPECT_EQ(totals->debtFromSeller, 0);
  EXPECT_EQ(order["extraInfo"]["retainedChange"]["status"], "canceling");
  EXPECT_EQ(record(order)["status"], "canceling");
  EXPECT_EQ(row("PayBooks", kept["payBookId"])["aliveStatus"], 0);
  EXPECT_TRUE(rows("CashBooks").empty());
  EXPECT_TRUE(rows("OrderPays").empty());
  EXPECT_EQ(books(), before);
}

TEST_F(RetainedReversal, DebtPaymentIsUndoneAndTheDebtsReopened) {
  const std::string older = debt(30, "2024-04-01T00:00:00.000Z");
  const std::string newer = debt(50, "2024-04-02T00:00:00.000Z");
  Json order = booked_sale(80);
  const Json kept = record(order);
  ASSERT_EQ(rows("OrderPays").size(), 3u);
  ASSERT_EQ(shop_number("noDebtFromBuyer"), 3);

  auto totals = reverse_retained_change(db.conn, order, "E9");
  ASSERT_TRUE(totals) << totals.error().text();
  EXPECT_EQ(totals->debtFromBuyer, 80);
  EXPECT_EQ(row("PayBooks", older)["remain"], 30);
  EXPECT_EQ(row("PayBooks", newer)["paid"], 0);
  EXPECT_EQ(row("PayBooks", kept["debtPaymentId"])["aliveStatus"], 0);
  // The shares paid on the debts' orders are gone with the sale's payment.
  EXPECT_TRUE(rows("OrderPays").empty());
  EXPECT_EQ(books(), before);
  EXPECT_EQ(shop_number("noDebtFromBuyer"), 5);
  EXPECT_EQ(shop_number("totalNoDebtFromBuyer"), 9);
}

TEST_F(RetainedReversal, PartlyPaidDebtIsNotCountedAsReopened) {
  const std::string id = debt(150, "2024-04-01T00:00:00.000Z");
  Json order = booked_sale(100);
  auto totals = reverse_retained_change(db.conn, order, "E9");
  ASSERT_TRUE(totals) << totals.error().text();
  EXPECT_EQ(row("PayBooks", id)["remain"], 150);
  EXPECT_EQ(books(), before);
}

TEST_F(RetainedReversal, RefusedWhenAnythingChangedAndNothingIsWritten) {
  const std::string older = debt(30, "2024-04-01T00:00:00.000Z");
  const std::string newer = debt(50, "2024-04-02T00:00:00.000Z");
  Json paying = booked_sale(80);
  const Json paid_record = record(paying);
  const std::string payment = paid_record["debtPaymentId"];
  const std::string cash_book = paid_record["cashBookId"];

  const auto set = [this](const char* table, const char* key, const std::string& id, const Json& changes) {
    ASSERT_TRUE(update_rows(db.conn, table, changes, {StoreFilter::Eq(key, id)}));
  };
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<void()> restore;
    const char* expected;
  } cases[] = {
      {"payment amount",
       [&] {
         set("PayBooks", "payBookId", payment, {{"amount", 79}});
       },
       [&] {
         set("PayBooks", "payBookId", payment, {{"amount", 80}});
       },
       kPaymentChanged},
      {"payment retired",
       [&] {
         set("PayBooks", "payBookId", payment, {{"aliveStatus", 0}});
       },
       [&] {
         set("PayBooks", "payBookId", payment, {{"aliveStatus", 1}});
       },
       kPaymentChanged},
      {"payment shares",
       [&] {
         set("PayBooks", "payBookId", payment, {{"mapAmount", {{older, 30}, {newer, 49}}}});
       },
       [&] {
         set("PayBooks", "payBookId", payment, {{"mapAmount", {{older, 30}, {newer, 50}}}});
       },
       kPaymentChanged},
      {"debt retired",
       [&] {
         set("PayBooks", "payBookId", older, {{"aliveStatus", 0}});
       },
       [&] {
         set("PayBooks", "payBookId", older, {{"aliveStatus", 1}});
       },
       kDebtChanged},
      {"debt paid less",
       [&] {
         set("PayBooks", "payBookId", newer, {{"paid", 40}});
       },
       [&] {
         set("PayBooks", "payBookId", newer, {{"paid", 50}});
       },
       kDebtChanged},
      {"receipt amount",
       [&] {
         set("CashBooks", "cashBookId", cash_book, {{"amount", 481}});
       },
       [&] {
         set("CashBooks", "cashBookId", cash_book, {{"amount", 480}});
       },
       kReceiptChanged},
      {"refund among receipts",
       [&] {
         insert("CashBooks", {{"cashBookId", "refund"},
                              {"shopId", "S"},
                              {"referFromId", paying["orderId"]},
                              {"referFromName", "Sell_Order"},
                              {"type", 2},
                              {"amount", 0.0000001},
                              {"typeOfMoneyId", "cash"}});
       },
       [&] { ASSERT_TRUE(delete_rows(db.conn, "CashBooks", {StoreFilter::Eq("cashBookId", "refund")})); },
       kOrderReceipts},
  };
  for (const auto& c : cases) {
    c.change();
    const Json changed = books();
    Json order = paying;
    EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), c.expected) << c.name;
    EXPECT_EQ(error_text(reverse_retained_change(db.conn, order, "E9")), c.expected) << c.name;
    EXPECT_EQ(books(), changed) << c.name;
    EXPECT_EQ(record(order)["status"], "complete") << c.name;
    c.restore();
  }
  // Unfinished bookings cannot be undone.
  for (const char* status : {"pending", "applyingBalances", "canceling"}) {
    Json order = paying;
    order["extraInfo"]["retainedChange"]["status"] = status;
    EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), kUnfinished) << status;
  }
  // An order without a record has no receipt of an excess.
  Json bare = paying;
  bare["extraInfo"] = Json::object();
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, bare)), kReceiptChanged);
  EXPECT_EQ(error_text(reverse_retained_change(db.conn, paying, "E9")), "ok");
}

TEST_F(RetainedReversal, UsedCreditIsRefused) {
  Json order = booked_sale(0);
  const std::string credit = record(order)["payBookId"];
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), "ok");
  // Lowered by a later payment.
  ASSERT_TRUE(
      update_rows(db.conn, "PayBooks", Json{{"remain", 60}, {"paid", 40}}, {StoreFilter::Eq("payBookId", credit)}));
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), kCreditUsed);
  ASSERT_TRUE(
      update_rows(db.conn, "PayBooks", Json{{"remain", 100}, {"paid", 0}}, {StoreFilter::Eq("payBookId", credit)}));
  // Named by a live entry that pays it.
  const Json user = insert("PayBooks", {{"shopId", "S"}, {"type", 33}, {"payForIds", {"x", credit}}});
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), kCreditUsed);
  ASSERT_TRUE(
      update_rows(db.conn, "PayBooks", Json{{"aliveStatus", 0}}, {StoreFilter::Eq("payBookId", user["payBookId"])}));
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), "ok");

  // An older record without creditAmount counts its retainedAmount as credit.
  Json older = order;
  older["extraInfo"]["retainedChange"].erase("creditAmount");
  older["extraInfo"]["retainedChange"]["retainedAmount"] = 99;
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, older)), kCreditUsed);
}

TEST_F(RetainedReversal, CompletionReceiptsAddUpWithWhatWasPaidBefore) {
  Json order = new_sale(500, 400);
  order["extraInfo"]["retainedChange"]["paidBefore"] = 100;
  ASSERT_TRUE(update_rows(db.conn, "SellOrders", Json{{"extraInfo", order["extraInfo"]}},
                          {StoreFilter::Eq("orderId", order["orderId"])}));
  pay(order, 400);
  ASSERT_EQ(error_text(book(order, 0)), "ok");
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), kOrderReceipts);
  insert("CashBooks", {{"shopId", "S"},
                       {"referFromId", order["orderId"]},
                       {"referFromName", "Sell_Order"},
                       {"type", 1},
                       {"amount", 100},
                       {"typeOfMoneyId", "cash"}});
  EXPECT_EQ(error_text(check_retained_change_reversal(db.conn, order)), "ok");
}

TEST(RetainedMoneyRows, NegatedAmountsUndoEveryRow) {
  const std::vector<Json> rows = {{{"typeOfMoneyId", "cash"}, {"amount", -50}, {"type", 2}},
                                  {{"amount", "12.5"}, {"type", 1}}};
  const std::vector<MoneySourceMovement> moves = negated_money_amounts(rows);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].typeOfMoneyId, "cash");
  EXPECT_EQ(moves[0].amount, 50);
  EXPECT_EQ(moves[1].typeOfMoneyId, nullptr);
  EXPECT_EQ(moves[1].amount, -12.5);
}

}  // namespace
