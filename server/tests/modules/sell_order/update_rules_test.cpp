// The pure rules of an order edit: the refund and payment-time refusals, the
// counter debt offset test, the payment cut-back, the derived fields and the
// row update.
#include <gtest/gtest.h>

#include "modules/sell_order/pay_lookups.hpp"
#include "modules/sell_order/update_records.hpp"
#include "modules/sell_order/update_refusals.hpp"

using namespace mirel;

namespace {

// Feeds hand-built JSON and SellOrderEdit values to the functions behind an order edit and
// compares what they return, with no server or database involved. Refusals arrive as a Status and
// are turned into "ok" or the error text, so allowed and refused cases fit in one table. The later
// tests start from edit_of, whose stored order, request body, changes, lines and customer hold
// different values, so an expected result shows which of them a builder read. Every test makes its
// own values, so none depends on another having run.
std::string refusal_text(const Status& status) { return status ? std::string("ok") : status.error().text(); }

TEST(SellOrderUpdateRules, RefundRuleAnswersWithGroupedAmounts) {
  // The new total is weighed against this stored moneyPay. With 200000 paid, a total of 150000
  // leaves 50000 to give back, so a refund of 50001 is refused while 50000 and a smaller amount
  // sent as text pass.
  const Json stored = {{"moneyPay", 200000}};
  struct Case {
    Json body;
    std::string answer;
  };
  // A total below the paid sum needs refundData, yet a refundData with moneyPay 0 passes even
  // without a money type. With moneyPay 10 a null or empty typeOfMoneyId is refused. A total at or
  // above the paid sum needs no refund at all.
  const Case cases[] = {
      {{{"netAmount", 200000}}, "ok"},
      {{{"netAmount", 250000}}, "ok"},
      {{{"netAmount", 150000}},
       "INVALID_DATA: Tổng tiền đơn mới (150.000đ) nhỏ hơn số đã thanh toán (200.000đ). Vui lòng nhập thông tin hoàn "
       "tiền cho khách."},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", 50001}, {"typeOfMoneyId", "cash"}}}},
       "INVALID_DATA: Số tiền hoàn cho khách (50.001đ) vượt quá số cần hoàn (50.000đ)"},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", 50000}, {"typeOfMoneyId", "cash"}}}}, "ok"},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", "20000"}, {"typeOfMoneyId", "cash"}}}}, "ok"},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", 0}, {"typeOfMoneyId", nullptr}}}}, "ok"},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", 10}, {"typeOfMoneyId", nullptr}}}},
       "INVALID_DATA: Có hoàn tiền cho khách nhưng chưa chọn loại tiền hoàn"},
      {{{"netAmount", 150000}, {"refundData", {{"moneyPay", 10}, {"typeOfMoneyId", ""}}}},
       "INVALID_DATA: Có hoàn tiền cho khách nhưng chưa chọn loại tiền hoàn"},
      {{{"netAmount", 1234567.5}, {"refundData", nullptr}}, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_text(check_refund_rule(stored, c.body)), c.answer) << c.body.dump();
  // Amounts are grouped with dots and a fraction follows a comma: 1234567.5 reads 1.234.567,5
  // while 2000000 gets no fraction.
  EXPECT_EQ(refusal_text(check_refund_rule({{"moneyPay", 2000000}}, {{"netAmount", 1234567.5}})),
            "INVALID_DATA: Tổng tiền đơn mới (1.234.567,5đ) nhỏ hơn số đã thanh toán (2.000.000đ). Vui lòng nhập "
            "thông tin hoàn tiền cho khách.");
}

TEST(SellOrderUpdateRules, OrderMayMovePastOnePaymentOnly) {
  const Json stored = {
      {"time", "2026-05-01T00:00:00.000Z"},
      {"OrderPays",
       {{{"time", "2026-05-01T00:00:00.000Z"}, {"amount", 1}}, {{"time", "2026-05-03T00:00:00.000Z"}, {"amount", 1}}}}};
  // The text here is a bare code, unlike the refund refusals, which put a sentence after
  // INVALID_DATA. Through the route the same rule answers with a readable sentence.
  const std::string refused = "CAN_NOT_UPDATE_WHEN_TIME_GREAT_THAN_TIME_PAY";
  struct Case {
    const char* time;
    std::string answer;
  };
  const Case cases[] = {
      {"2026-04-30T00:00:00.000Z", "ok"},     // earlier: never refused
      {"2026-05-02T00:00:00.000Z", "ok"},     // past the first payment only
      {"2026-05-03T00:00:00.000Z", "ok"},     // at the second: not strictly after it
      {"2026-05-03T00:00:00.001Z", refused},  // past both
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_text(check_payment_time_rule(stored, {{"time", c.time}})), c.answer) << c.time;
  }
}

TEST(SellOrderUpdateRules, CounterDebtOffsetIsLiveUntilCancelled) {
  struct Case {
    Json extra;
    bool live;
  };
  // A null, 0 or empty-text offset counts as none, and so does an extraInfo that is not an object.
  // Once an offset is there, even as an empty array or object, only a filled canceledAt ends it; a
  // null or empty canceledAt leaves it live.
  const Case cases[] = {
      {nullptr, false},
      {"posDebtOffset", false},
      {{{"posDebtOffset", nullptr}}, false},
      {{{"posDebtOffset", 0}}, false},
      {{{"posDebtOffset", ""}}, false},
      {{{"posDebtOffset", true}}, true},
      {{{"posDebtOffset", Json::array()}}, true},
      {{{"posDebtOffset", {{"canceledAt", nullptr}}}}, true},
      {{{"posDebtOffset", {{"canceledAt", ""}}}}, true},
      {{{"posDebtOffset", {{"canceledAt", "2026-05-01T00:00:00.000Z"}}}}, false},
      {{{"posDebtOffset", Json::object()}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_active_pos_debt_offset({{"extraInfo", c.extra}}), c.live) << c.extra;
  // An order without extraInfo has no offset either.
  EXPECT_FALSE(has_active_pos_debt_offset(Json::object()));
}

// Reduces each planned cut to its amount and originAmount so that whole plans can be compared at
// once; orderPayId is left out and checked separately.
std::vector<std::pair<double, double>> cut(const Json& pays, double total) {
  std::vector<std::pair<double, double>> out;
  for (const PayCut& c : plan_payment_cut_back(std::vector<Json>(pays.begin(), pays.end()), total))
    out.emplace_back(c.amount, c.originAmount);
  return out;
}

TEST(SellOrderUpdateRules, PaymentsAreCutBackInRecordedOrderKeepingTheirFirstAmount) {
  const Json pays = {{{"orderPayId", "a"}, {"amount", 100000}}, {{"orderPayId", "b"}, {"amount", 200000}}};
  using Cuts = std::vector<std::pair<double, double>>;
  // The new total is handed out from the first payment on: the first keeps its 100000, and the
  // second gets the remaining 50000 with its former 200000 saved as originAmount.
  EXPECT_EQ(cut(pays, 150000), (Cuts{{100000, 100000}, {50000, 200000}}));
  // These payments were already cut once. The second must keep 200000 as its originAmount rather
  // than take the current 50000, or the sum first received would be lost on a repeated cut.
  const Json once = {{{"orderPayId", "a"}, {"amount", 100000}, {"originAmount", 100000}},
                     {{"orderPayId", "b"}, {"amount", 50000}, {"originAmount", 200000}}};
  EXPECT_EQ(cut(once, 120000), (Cuts{{100000, 100000}, {20000, 200000}}));
  // The first payment uses up the whole 80000. The second stays in the plan with amount 0 instead
  // of dropping out, so its row is still brought down.
  EXPECT_EQ(cut(pays, 80000), (Cuts{{80000, 100000}, {0, 200000}}));
  EXPECT_EQ(cut(pays, 0), (Cuts{{0, 100000}, {0, 200000}}));
  // A total equal to the payments changes no amount but still fills in originAmount.
  EXPECT_EQ(cut(pays, 300000), (Cuts{{100000, 100000}, {200000, 200000}}));
  EXPECT_EQ(plan_payment_cut_back(std::vector<Json>(pays.begin(), pays.end()), 1).at(1).orderPayId, "b");
}

// The stored order is fully paid and belongs to "old", while the edit points at "new" and its body
// asks for a total of 0. The caller picks the status and the changes; everything else is fixed.
SellOrderEdit edit_of(std::int64_t status, Json changes) {
  SellOrderEdit edit;
  edit.storedStatus = status;
  edit.stored = {{"statusOfOrder", status},
                 {"time", "2026-05-01T00:00:00.000Z"},
                 {"trackingTime", {{"1", "2026-05-01T00:00:00.000Z"}, {"5", "2026-05-01T00:00:00.000Z"}}},
                 {"contactId", "old"},
                 {"metaInfo", {{"kept", 1}, {"endTime", "x"}}},
                 {"moneyPay", 100000},
                 {"moneyFromCustomer", 120000},
                 {"netAmount", 100000}};
  edit.body = {
      {"time", "2026-05-02T10:00:00+07:00"}, {"netAmount", 0}, {"note", "n"}, {"metaInfo", {{"endTime", "y"}}}};
  edit.changes = std::move(changes);
  // Both lines hold the same product, so the expected noQuantity is 2 + 1.5 = 3.5 while noProduct
  // is 1.
  edit.lines = {Json{{"productId", "p"}, {"quantity", 2}}, Json{{"productId", "p"}, {"quantity", 1.5}}};
  edit.contact = {{"contactId", "new"}, {"numberOfVisit", 3}, {"debtFromBuyer", 10}};
  edit.contactId = "new";
  return edit;
}

TEST(SellOrderUpdateRules, ChangedTimeMovesTheStatusStampOfTheStoredStatus) {
  const Json time = "2026-05-02T10:00:00+07:00";
  // Status 5 gets receivedTime and a new "5" entry in trackingTime, with the "1" entry kept.
  // Comparing whole dumps also makes any extra field fail the test.
  const Json received = build_update_extra_fields(edit_of(5, {{"time", time}}));
  EXPECT_EQ(received.dump(), Json({{"time", time},
                                   {"changeStatusTime", time},
                                   {"receivedTime", time},
                                   {"trackingTime", {{"1", "2026-05-01T00:00:00.000Z"}, {"5", time}}},
                                   {"noQuantity", 3.5},
                                   {"noProduct", 1}})
                                 .dump());
  // Status 1 moves changeStatusTime but writes no trackingTime. The changed customer brings
  // contactId along with turnVisit, which takes its 3 from the contact's numberOfVisit.
  const Json waiting = build_update_extra_fields(edit_of(1, {{"time", time}, {"contactId", "new"}}));
  EXPECT_EQ(waiting.dump(), Json({{"time", time},
                                  {"changeStatusTime", time},
                                  {"contactId", "new"},
                                  {"turnVisit", 3},
                                  {"noQuantity", 3.5},
                                  {"noProduct", 1}})
                                .dump());
  // The stored trackingTime has no "4" entry, so the stamp must be added here, not just replaced.
  const Json delivering = build_update_extra_fields(edit_of(4, {{"time", time}}));
  EXPECT_EQ(delivering["deliveringTime"], time);
  EXPECT_EQ(delivering["trackingTime"]["4"], time);
  // The body holds a new time here too, but it is not among the changes, so it must not be
  // written.
  EXPECT_FALSE(build_update_extra_fields(edit_of(2, {{"note", "n"}})).contains("time"));
}

TEST(SellOrderUpdateRules, TotalCutToZeroAlsoCutsMoneyPay) {
  SellOrderEdit edit = edit_of(1, {{"netAmount", 0}, {"note", "n"}, {"metaInfo", Json::object()}});
  // The changes hold an empty metaInfo, yet the record merges the stored object with the body's:
  // "kept" survives and endTime becomes "y". moneyPay drops from 100000 to the new total of 0,
  // while moneyFromCustomer stays at 120000.
  const Json record = build_order_update_record(edit, "search", Json{{"noQuantity", 3.5}});
  EXPECT_EQ(record.dump(), Json({{"textSearch", "search"},
                                 {"netAmount", 0},
                                 {"note", "n"},
                                 {"metaInfo", {{"kept", 1}, {"endTime", "y"}}},
                                 {"noQuantity", 3.5},
                                 {"moneyPay", 0},
                                 {"moneyFromCustomer", 120000}})
                               .dump());
  // A total above what was paid leaves the payment fields alone.
  edit.body["netAmount"] = 150000;
  // The changes still say 0 here, so this passes because the payment comparison takes the total
  // from the body.
  EXPECT_FALSE(build_order_update_record(edit, "s", Json::object()).contains("moneyPay"));
  // An unchanged total is not written, so nothing to cut.
  edit.changes = {{"note", "n"}};
  edit.body["netAmount"] = 0;
  EXPECT_FALSE(build_order_update_record(edit, "s", Json::object()).contains("moneyPay"));
}

TEST(SellOrderUpdateRules, ReceivedOrderProjectsTheUnpaidRemainderOnTheCustomer) {
  // Same customer: only the change of the unpaid remainder.
  SellOrderEdit same = edit_of(5, Json::object());
  // With the customer unchanged, the stored remainder of 100000 - 100000 = 0 is taken off the new
  // one of 150000 - 100000 = 50000, and the difference is added to the debt of 10.
  same.stored["contactId"] = "new";
  const Json kept = build_new_order_record(same, {{"netAmount", 150000}, {"moneyPay", 100000}});
  EXPECT_EQ(kept["Contact"]["debtFromBuyer"], 10 + 50000);
  // Another customer: the whole unpaid remainder.
  SellOrderEdit moved = edit_of(5, Json::object());
  // The stored order now has 60000 unpaid, but that belongs to "old". The new customer takes on
  // the full 150000 - 40000 = 110000; subtracting the stored remainder would give 50000.
  moved.stored["moneyPay"] = 40000;
  const Json other = build_new_order_record(moved, {{"netAmount", 150000}, {"moneyPay", 40000}, {"contactId", "new"}});
  EXPECT_EQ(other["Contact"]["debtFromBuyer"], 10 + 110000);
  EXPECT_EQ(other["contactId"], "new");
  // At status 1 the customer's debt is left as it stands, although the whole 150000 is unpaid.
  const Json open = build_new_order_record(edit_of(1, Json::object()), {{"netAmount", 150000}});
  EXPECT_EQ(open["Contact"]["debtFromBuyer"], 10);
  EXPECT_EQ(open["SellLines"].size(), 2u);
  // edit_of supplies no product rows, so the line's Product is null.
  EXPECT_TRUE(open["SellLines"][0]["Product"].is_null());
}

}  // namespace
