// Booking a kept excess: which old debts it pays, the booked record, the pay
// book, the receipt, the money source, the shop's counters and the
// customer's totals.
#include <gtest/gtest.h>

#include "retained_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kDebtsChanged =
    "INVALID_DATA: Công nợ đã thay đổi. Vui lòng tải lại khách hàng và mở lại thanh toán để kiểm tra tiền trả lại.";
constexpr const char* kConfirmDebtPayment =
    "INVALID_DATA: Vui lòng mở lại thanh toán và xác nhận số tiền trừ vào nợ cũ.";
constexpr const char* kAlreadyBooked =
    "INVALID_DATA: Nhóm giữ tiền thừa đã được xử lý hoặc cần đối soát, không được ghi lại.";
constexpr const char* kPaymentMissing = "INVALID_DATA: Không tìm thấy thanh toán của nhóm giữ tiền thừa.";

using RetainedBooking = RetainedShop;

TEST_F(RetainedBooking, ExcessPaysTwoOldDebtsOldestFirstAndHandsBackTheRest) {
  const std::string newer = debt(50, "2024-04-02T00:00:00.000Z");
  const std::string older = debt(30, "2024-04-01T00:00:00.000Z");
  Json order = new_sale(500, 400);
  const Json pending = read_retained_change(order);
  const Json payment = pay(order, 400);
  const Json before = shop();

  ASSERT_EQ(error_text(book(order, 80)), "ok");

  const Json record = row("SellOrders", order["orderId"])["extraInfo"]["retainedChange"];
  EXPECT_EQ(record, order["extraInfo"]["retainedChange"]);
  EXPECT_EQ(record["version"], 3);
  EXPECT_EQ(record["status"], "complete");
  EXPECT_EQ(record["orderPayId"], payment["orderPayId"]);
  EXPECT_EQ(record["tenderedAmount"], 500);
  EXPECT_EQ(record["receivedAmount"], 480);
  EXPECT_EQ(record["retainedAmount"], 80);
  EXPECT_EQ(record["changeAmount"], 20);
  EXPECT_EQ(record["creditAmount"], 0);
  EXPECT_EQ(record["payBookId"], nullptr);
  EXPECT_EQ(record["debtPaymentAmount"], 80);
  EXPECT_EQ(record["mapAmount"], Json({{older, 30}, {newer, 50}}));
  ASSERT_TRUE(record["debtPaymentId"].is_string());

  for (const std::string& id : {older, newer}) {
    EXPECT_EQ(row("PayBooks", id)["remain"], 0) << id;
    EXPECT_EQ(row("PayBooks", id)["paid"], row("PayBooks", id)["amount"]) << id;
  }
  const Json entry = row("PayBooks", record["debtPaymentId"]);
  EXPECT_EQ(entry["type"], 22);
  EXPECT_EQ(entry["amount"], 80);
  EXPECT_EQ(entry["aliveStatus"], 1);
  EXPECT_EQ(entry["orderId"], order["orderId"]);
  EXPECT_EQ(entry["payForIds"], Json({older, newer}));
  EXPECT_EQ(entry["note"], "Thanh toán nợ cũ từ tiền thừa đơn HD12");
  EXPECT_EQ(entry["employeeId"], "E1");
  EXPECT_EQ(entry["time"], kRetainedSaleTime);
  // No credit entry: only the two debts and the payment are in the pay book.
  EXPECT_EQ(rows("PayBooks").size(), 3u);
  // The debts' own orders got the shares as payments.
  EXPECT_EQ(rows("OrderPays", {StoreFilter::Eq("amount", 30)}).size(), 1u);
  EXPECT_EQ(rows("OrderPays", {StoreFilter::Eq("amount", 50)}).size(), 1u);

  const Json receipt = row("CashBooks", pending["cashBookId"]);
  EXPECT_EQ(receipt["amount"], 480);
  EXPECT_EQ(receipt["referFromId"], order["orderId"]);
  EXPECT_EQ(receipt["note"],
            "Thanh toán đơn hàng HD12 của An; Thanh toán hàng: 400; Trừ tiền thừa vào nợ cũ: 80; Tiền trả lại: 20");

  const Json after = shop();
  EXPECT_EQ(after["mapSourceMoney"]["cash"], 1480);
  EXPECT_EQ(after["debtFromBuyer"], 420);
  EXPECT_EQ(after["noDebtFromBuyer"], 3);
  EXPECT_EQ(after["totalNoDebtFromBuyer"], 7);
  for (const char* key : {"debtFromSeller", "noDebtFromSeller", "totalNoDebtFromSeller"})
    EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_EQ(order["Contact"]["debtFromBuyer"], 0);
  EXPECT_EQ(order["Contact"]["fullName"], "An");
}

TEST_F(RetainedBooking, ExcessBelowOneDebtPaysPartOfIt) {
  const std::string id = debt(150, "2024-04-01T00:00:00.000Z");
  Json order = new_sale(500, 400);
  pay(order, 400);
  ASSERT_EQ(error_text(book(order, 100)), "ok");

  const Json record = order["extraInfo"]["retainedChange"];
  EXPECT_EQ(record["changeAmount"], 0);
  EXPECT_EQ(record["receivedAmount"], 500);
  EXPECT_EQ(record["mapAmount"], Json({{id, 100}}));
  EXPECT_EQ(row("PayBooks", id)["paid"], 100);
  EXPECT_EQ(row("PayBooks", id)["remain"], 50);
  EXPECT_EQ(shop_number("debtFromBuyer"), 400);
  EXPECT_EQ(shop_number("noDebtFromBuyer"), 5);  // no debt fully paid
  EXPECT_EQ(order["Contact"]["debtFromBuyer"], 50);
}

TEST_F(RetainedBooking, ExcessWithoutOldDebtsBecomesCredit) {
  Json order = new_sale(500, 400);
  const Json pending = read_retained_change(order);
  pay(order, 400);
  ASSERT_EQ(error_text(book(order, 0)), "ok");

  const Json record = order["extraInfo"]["retainedChange"];
  EXPECT_EQ(record["creditAmount"], 100);
  EXPECT_EQ(record["changeAmount"], 0);
  EXPECT_EQ(record["receivedAmount"], 500);
  EXPECT_EQ(record["payBookId"], pending["payBookId"]);
  EXPECT_EQ(record["debtPaymentId"], nullptr);
  EXPECT_EQ(record["mapAmount"], Json::object());

  const Json credit = row("PayBooks", pending["payBookId"]);
  EXPECT_EQ(credit["type"], 1);
  EXPECT_EQ(credit["amount"], 100);
  EXPECT_EQ(credit["remain"], 100);
  EXPECT_EQ(credit["paid"], 0);
  EXPECT_EQ(credit["aliveStatus"], 1);
  EXPECT_EQ(credit["referFromId"], nullptr);
  EXPECT_EQ(credit["note"], "Tiền thừa giữ lại từ đơn HD12");
  EXPECT_EQ(row("CashBooks", pending["cashBookId"])["note"],
            "Thanh toán đơn hàng HD12 của An; Thanh toán hàng: 400; Tiền thừa giữ vào công nợ: 100");

  const Json after = shop();
  EXPECT_EQ(after["debtFromSeller"], 140);
  EXPECT_EQ(after["noDebtFromSeller"], 2);
  EXPECT_EQ(after["totalNoDebtFromSeller"], 3);
  EXPECT_EQ(after["debtFromBuyer"], 500);
  EXPECT_EQ(after["mapSourceMoney"]["cash"], 1500);
  EXPECT_EQ(order["Contact"]["debtFromSeller"], 100);
}

TEST_F(RetainedBooking, OnlyEarlierLiveDebtsOfOtherDocumentsArePaid) {
  Json order = new_sale(500, 400);
  const std::string paid = debt(10, "2024-04-01T00:00:00.000Z", {{"referFromId", nullptr}});
  debt(20, "2024-06-01T00:00:00.000Z");                                       // after the sale
  debt(20, "2024-04-01T00:00:00.000Z", {{"aliveStatus", 0}});                 // retired
  debt(20, "2024-04-01T00:00:00.000Z", {{"referFromId", order["orderId"]}});  // the sale's own
  debt(20, "2024-04-01T00:00:00.000Z", {{"remain", 0}});                      // settled
  debt(20, "2024-04-01T00:00:00.000Z", {{"contactId", "C2"}});                // someone else's

  auto plan = check_expected_debt_payment(db.conn, order, read_retained_change(order), 10);
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->mapAmount, Json({{paid, 10}}));
  EXPECT_EQ(plan->mapPayBooks[paid]["payBookId"], paid);
  EXPECT_EQ(plan->debtPaymentAmount, 10);
  EXPECT_EQ(plan->remainingAmount, 90);
}

TEST_F(RetainedBooking, ExpectedDebtPaymentMustBeConfirmedAndCurrent) {
  debt(30, "2024-04-01T00:00:00.000Z");
  debt(50, "2024-04-02T00:00:00.000Z");
  Json order = new_sale(500, 400);
  const Json pending = read_retained_change(order);
  const struct {
    Json expected;
    const char* error;
  } cases[] = {{nullptr, kConfirmDebtPayment},
               {"80", kConfirmDebtPayment},
               {-1, kConfirmDebtPayment},
               {true, kConfirmDebtPayment},
               {0, kDebtsChanged},
               {79.99, kDebtsChanged},
               {80.0000005, "ok"},
               {80, "ok"}};
  for (const auto& c : cases)
    EXPECT_EQ(error_text(check_expected_debt_payment(db.conn, order, pending, c.expected)), c.error) << c.expected;
}

TEST_F(RetainedBooking, PlanRoundsEveryStep) {
  debt(0.1, "2024-04-01T00:00:00.000Z");
  debt(0.2, "2024-04-02T00:00:00.000Z");
  // Unrounded, 0.3 - 0.1 - 0.2 leaves a tiny negative rest.
  Json order = new_sale(400.3, 400);
  auto plan = check_expected_debt_payment(db.conn, order, read_retained_change(order), 0.3);
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->debtPaymentAmount, 0.3);
  EXPECT_EQ(plan->remainingAmount, 0);
}

TEST_F(RetainedBooking, RefusalsWriteNothing) {
  Json order = new_sale(500, 400);
  pay(order, 400.01);
  const Json untouched = books();
  EXPECT_EQ(error_text(book(order, 0)), kPaymentMissing);
  // A payment named by id that does not exist is no payment either.
  const std::string close = pay(order, 400.0000009)["orderPayId"];
  EXPECT_EQ(error_text(book(order, 0, std::string_view("nope"))), kPaymentMissing);
  EXPECT_EQ(row("SellOrders", order["orderId"])["extraInfo"]["retainedChange"]["status"], "pending");
  EXPECT_EQ(rows("CashBooks").size(), 0u);
  EXPECT_EQ(rows("PayBooks").size(), 0u);
  EXPECT_EQ(books()["Shops"], untouched["Shops"]);

  // Within the tolerance the payment is found; a second booking is refused.
  ASSERT_EQ(error_text(book(order, 0, close)), "ok");
  const Json booked = books();
  EXPECT_EQ(error_text(book(order, 0)), kAlreadyBooked);
  EXPECT_EQ(books(), booked);

  Json without_record = order;
  without_record["extraInfo"] = Json::object();
  EXPECT_EQ(error_text(book(without_record, 0)), kAlreadyBooked);
}

TEST_F(RetainedBooking, ExistingOrderBooksWithItsOwnTimeEmployeeAndMoneySource) {
  Json order = new_sale(500, 400);
  Json record = read_retained_change(order);
  record.update(Json{{"paidBefore", 0},
                     {"action", "payment"},
                     {"time", "2024-05-02T08:00:00.000Z"},
                     {"employeeId", "E2"},
                     {"typeOfMoneyId", "5"}});
  order["extraInfo"]["retainedChange"] = record;
  ASSERT_TRUE(update_rows(db.conn, "SellOrders", Json{{"extraInfo", order["extraInfo"]}},
                          {StoreFilter::Eq("orderId", order["orderId"])}));
  const Json payment = pay(order, 400);
  pay(order, 400);  // another payment of the same amount: the named one is booked
  ASSERT_EQ(error_text(book(order, 0, payment["orderPayId"].get<std::string>())), "ok");

  EXPECT_EQ(order["extraInfo"]["retainedChange"]["orderPayId"], payment["orderPayId"]);
  const Json credit = row("PayBooks", record["payBookId"]);
  EXPECT_EQ(credit["time"], "2024-05-02T08:00:00.000Z");
  EXPECT_EQ(credit["employeeId"], "E2");
  const Json receipt = row("CashBooks", record["cashBookId"]);
  EXPECT_EQ(receipt["typeOfMoneyId"], "5");
  EXPECT_EQ(receipt["employeeId"], "E2");
  EXPECT_EQ(shop()["mapSourceMoney"], Json({{"cash", 1000}, {"5", 500}}));
}

}  // namespace

namespace {

TEST_F(RetainedBooking, MoneyMovementIsNamedAfterTheRoadThatBooks) {
  insert("Shifts", {{"shopId", "S"}, {"employeeId", "E1"}, {"isClosed", false}});
  const struct {
    Json action;
    const char* name;
  } cases[] = {{nullptr, "Create_Sell_Order"}, {"payment", "Pay_Order"}, {"completion", "Change_Status_Sell_Order"}};
  for (const auto& c : cases) {
    Json order = new_sale(500, 400);
    if (!c.action.is_null()) {
      order["extraInfo"]["retainedChange"]["action"] = c.action;
      ASSERT_TRUE(update_rows(db.conn, "SellOrders", Json{{"extraInfo", order["extraInfo"]}},
                              {StoreFilter::Eq("orderId", order["orderId"])}));
    }
    pay(order, 400);
    ASSERT_EQ(error_text(book(order, 0)), "ok") << c.name;
    const std::vector<Json> lines = rows("ShiftLines");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["action"], c.name);
    EXPECT_EQ(lines.back()["amount"], 500) << c.name;
  }
}

}  // namespace
