// The money listener's own rules, through a listener table holding only the
// money entry: the names it ignores, a failing step that takes its writes
// and its change-set entries with it while the later steps run, the rows a
// contact merge moves, and a goods-debt event raised from inside a step.
#include <gtest/gtest.h>

#include "modules/mod/event_bus.hpp"
#include "modules/money/listener.hpp"
#include "modules/money/listener_table.hpp"
#include "money_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


class ListenerRules : public MoneyBooks {
 protected:
  std::string emit(std::string_view event, const Json& payload) {
    return stderr_of([&] { emit_event_with(kMoneyOnly, conn, session, event, payload); });
  }
  std::size_t count(std::string_view table) { return rows(table).size(); }
};

const Json kPayment = Json::parse(R"({"orderName": "Sell_Order", "payBook": {"payBookId": "D"},
    "order": {"orderId": "O1", "contactId": "C1", "statusOfOrder": 5, "netAmount": 100},
    "moneyPay": 100, "moneyNeedPay": 100, "typeOfMoneyId": "5be899f0-d00b-5992-8d6e-0f4da70c5d86"})");

TEST_F(ListenerRules, FollowsItsTwentySevenNamesExactly) {
  EXPECT_EQ(money_event_names().size(), 27u);
  for (std::string_view name : money_event_names()) EXPECT_FALSE(money_event_steps(name).empty()) << name;
  const Json shop_before = shop();
  for (std::string_view name : {"pay_order", "PAY_ORDER", "Pay_Order ", "", "Cancel_Pay_DebtGoods_Data", "Pay"}) {
    EXPECT_TRUE(on_money_event(conn, session, name, kPayment));
    EXPECT_EQ(emit(name, kPayment), "") << name;
  }
  EXPECT_EQ(count("CashBooks") + count("PayBooks"), 0u);
  EXPECT_EQ(shop(), shop_before);
  // The same payload under its own name is followed.
  emit("Pay_Order", kPayment);
  EXPECT_EQ(count("CashBooks"), 1u);
}

TEST_F(ListenerRules, NonObjectPayloadReadsEveryKeyAsNull) {
  for (const Json& payload : {Json(), Json::array({1}), Json("Pay_Order")})
    for (std::string_view event : money_event_names()) EXPECT_TRUE(on_money_event(conn, session, event, payload));
  // Only the events that write for null inputs wrote: the pay-book payment
  // entries (a payment is written whatever its amount) and the zero deltas.
  for (const Json& r : rows("CashBooks")) EXPECT_EQ(r["referFromName"], "PayBook") << r.dump();
  EXPECT_EQ(count("PayBooks"), 0u);
}

// A failing pay-book step of an import cancellation: its retirement of the
// order's debt is rolled back, so the shop step must not take that debt off
// the totals; the cash-book step after it still writes the refund.
TEST_F(ListenerRules, FailedStepLeavesNeitherRowsNorChangeSetEntries) {
  insert("PayBooks", Json::parse(R"({"payBookId": "DI", "shopId": "S", "contactId": "C1", "type": 1, "amount": 400,
      "remain": 400, "referFromId": "I1", "referFromName": "Import_Order", "note": "Nợ NH1",
      "time": "2024-04-10T00:00:00.000Z"})"));
  ASSERT_TRUE(update_rows(conn, "Shops", Json{{"debtFromSeller", 400}, {"noDebtFromSeller", 1}},
                          {StoreFilter::Eq("shopId", "S")}));
  ASSERT_TRUE(
      conn.exec("CREATE TEMP TRIGGER refuse_refund BEFORE INSERT ON PayBooks "
                "WHEN NEW.note LIKE 'Nhà cung cấp chưa hoàn lại%' BEGIN SELECT RAISE(ABORT, 'refund refused'); END"));
  const Json payload = Json::parse(R"({"importOrder": {"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1",
      "moneyPay": 600, "netAmount": 1000, "status": 3}, "oldStatus": 1, "newStatus": 3, "moneyPay": 100,
      "typeOfMoneyId": "5be899f0-d00b-5992-8d6e-0f4da70c5d86", "time": "2024-04-11T00:00:00.000Z"})");
  EXPECT_EQ(emit("Change_Status_Import_Order", payload), "Listener money/PayBook lỗi: refund refused\n");
  const Json debt = row("PayBooks", "DI");
  EXPECT_EQ(debt["aliveStatus"], 1);
  EXPECT_EQ(debt["remain"], 400);
  EXPECT_EQ(count("PayBooks"), 1u);
  const Json after = shop();
  EXPECT_EQ(read_json_f64(after["debtFromSeller"]), 400);
  EXPECT_EQ(read_json_f64(after["noDebtFromSeller"]), 1);
  const auto cash = rows("CashBooks");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["note"], "Nhà cung cấp hoàn tiền khi hủy đơn NH1");
  EXPECT_EQ(read_json_f64(balances()[kCash]), 100);
}

TEST_F(ListenerRules, MergedContactsDebtsFollowTheReceivingContact) {
  insert("Contacts", Json{{"contactId", "C2"}, {"shopId", "S"}, {"fullName", "Trần Bình"}, {"active", false}});
  auto debt = [&](const char* id, const char* contact, int type, int amount, int alive, const char* time) {
    insert("PayBooks", Json{{"payBookId", id},
                            {"shopId", "S"},
                            {"contactId", contact},
                            {"type", type},
                            {"amount", amount},
                            {"remain", amount},
                            {"aliveStatus", alive},
                            {"time", time}});
    tick();
  };
  debt("A1", "C1", 2, 3000, 1, kT2);
  debt("B1", "C2", 2, 5000, 1, kT1);
  debt("B2", "C2", 1, 700, 1, kT3);
  debt("B3", "C2", 2, 900, 0, kT3);
  insert("DebtGoods", Json{{"debtGoodsId", "G1"},
                           {"shopId", "S"},
                           {"contactId", "C2"},
                           {"productId", "P1"},
                           {"type", 2},
                           {"amount", 1},
                           {"aliveStatus", 0},
                           {"time", kT1}});
  const Json payload = {{"fromContact", {{"contactId", "C2"}}}, {"toContact", {{"contactId", "C1"}}}, {"shopId", "S"}};
  EXPECT_EQ(emit("Merge_Contacts", payload), "");
  for (const Json& r : rows("PayBooks")) EXPECT_EQ(r["contactId"], "C1") << r.dump();
  // The buyer chain is rebuilt in time order across both contacts' rows.
  EXPECT_EQ(row("PayBooks", "B1")["debtAmount"], 5000);
  EXPECT_EQ(row("PayBooks", "A1")["debtAmount"], 8000);
  EXPECT_EQ(row("PayBooks", "B2")["debtAmount"], 700);
  const Json receiver = contact("C1");
  EXPECT_EQ(receiver["debtFromBuyer"], 8000);
  EXPECT_EQ(receiver["debtFromSeller"], 700);
  EXPECT_EQ(receiver["lastTimePayBook"], kT1);
  // Only retired goods debts: nothing of the goods-debt book moves.
  EXPECT_EQ(row("DebtGoods", "G1")["contactId"], "C2");
}

// Cancelling a received import whose goods the shop had partly handed back
// raises the hand-back's undo event from inside the goods-debt step; the real
// bus hands it to the import module, which drops the product from the
// order's multi-recall record.
TEST_F(ListenerRules, GoodsDebtStepRaisesItsUndoEventThroughTheBus) {
  insert("Products", Json{{"productId", "P1"}, {"shopId", "S"}, {"productName", "Bình"}, {"active", true}});
  insert("ImportOrders", Json::parse(R"({"orderId": "I1", "shopId": "S", "warehouseCode": "NH1", "contactId": "C1",
      "status": 1, "extraInfo": {"multiRecallInfo": {"P1": {"quantity": 1}, "P2": {"quantity": 4}}}})"));
  insert("DebtGoods", Json::parse(R"({"debtGoodsId": "H1", "shopId": "S", "contactId": "C1", "productId": "P1",
      "type": 11, "amount": 1, "referFromId": "I1", "referFromName": "Import_Order",
      "time": "2024-04-01T00:00:00.000Z", "recallItems": [{"productId": "P1", "itemQuantity": 1}]})"));
  const Json payload = Json::parse(R"({"importOrder": {"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1",
      "moneyPay": 0, "netAmount": 0, "extraInfo": {"needRecallInfo": {"P1": {"quantity": 1}}}},
      "oldStatus": 1, "newStatus": 3, "moneyPay": 0, "contextData": {"skipRefundOnCancel": true}})");
  EXPECT_EQ(emit("Change_Status_Import_Order", payload), "");
  EXPECT_EQ(count("DebtGoods"), 0u);
  const Json order = row("ImportOrders", "I1");
  EXPECT_EQ(order["extraInfo"]["multiRecallInfo"], Json::parse(R"({"P2": {"quantity": 4}})"));
}

}  // namespace
