// The payloads the pay-book operations raise, watched in process through a
// recording listener: keys in order, the values the listeners rely on.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "db_fixture.hpp"
#include "event_recorder.hpp"
#include "modules/money/paybook_cancel_payment.hpp"
#include "modules/money/paybook_clearing.hpp"
#include "modules/money/paybook_debt_entry.hpp"
#include "modules/money/paybook_payment.hpp"
#include "store/records.hpp"

namespace mirel::test {
namespace {

// Calls the operations directly on a database holding shop S and contact C, handing them kRecorder
// in place of the real listeners. The stored rows therefore show what an operation writes itself,
// and the payload what it passes on. Recorded events gather in one shared list, so a test that
// runs two operations must clear it between them.
struct PayBookEvents : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}}};
  Session session{"S", "OWNER"};

  void SetUp() override {
    // Events left by an earlier test would break the count of one that only() expects.
    recorded_events().clear();
    ASSERT_TRUE(
        insert_row(db.conn, "Contacts",
                   {{"contactId", "C"}, {"shopId", "S"}, {"fullName", "An"}, {"phone", "09"}, {"active", true}}));
  }
  // Stores an entry of whatever type is given, payments included. It starts fully open, and fields
  // are laid over the defaults last, so they can replace remain and paid. A failed insert is
  // reported and gives an empty id.
  std::string debt(int type, double amount, const std::string& time, const Json& fields = Json::object()) {
    Json row = {{"shopId", "S"},    {"contactId", "C"}, {"type", type}, {"amount", amount},
                {"remain", amount}, {"paid", 0},        {"time", time}, {"aliveStatus", 1}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    auto stored = insert_row(db.conn, "PayBooks", row);
    EXPECT_TRUE(stored);
    return stored ? (*stored)["payBookId"].get<std::string>() : "";
  }
  // Requires exactly one recorded event and returns a reference into the recorded list. The
  // reference dies when the list is cleared, so values needed later must be copied first.
  const Json& only(std::string_view name) {
    EXPECT_EQ(recorded_events().size(), 1u);
    EXPECT_EQ(recorded_events().at(0).name, name);
    return recorded_events().at(0).payload;
  }
};

TEST_F(PayBookEvents, CreateAndUpdate) {
  auto body = check_create_pay_book_body({{"contactId", "C"},
                                          {"type", 2},
                                          {"amount", 100},
                                          {"time", "2024-05-01T10:00:00+07:00"},
                                          {"typeOfMoneyId", "cash"},
                                          {"writeCashBook", false}});
  ASSERT_TRUE(body);
  auto created = create_pay_book_entry(db.conn, session, *body, kRecorder);
  ASSERT_TRUE(created) << created.error().text();
  const Json& payload = only("Create_PayBook");
  // Vectors are compared in order, so a key that moves fails the test just as a missing one does.
  EXPECT_EQ(payload_keys(payload),
            (std::vector<std::string>{"payBook", "shop", "customer", "employeeId", "contextData", "writeCashBook"}));
  EXPECT_EQ(payload["writeCashBook"], false);
  // 10:00 at +07:00 is stored and sent as 03:00 UTC.
  EXPECT_EQ(payload["payBook"]["time"], "2024-05-01T03:00:00.000Z");
  EXPECT_EQ(payload["contextData"], Json({{"shopId", "S"}, {"employeeId", "OWNER"}}));
  EXPECT_EQ(payload["customer"]["debtFromBuyer"], 0);  // as found before the entry

  recorded_events().clear();
  std::string id = (*created)["payBook"]["payBookId"];
  auto changed = update_pay_book_entry(db.conn, session, {{"payBookId", id}, {"amount", "150"}}, kRecorder);
  ASSERT_TRUE(changed) << changed.error().text();
  const Json& update = only("Update_PayBook");
  // The first two keys were sent by the caller; the operation adds the others, including a
  // remainder and search text that follow the new amount.
  EXPECT_EQ(payload_keys(update["body"]),
            (std::vector<std::string>{"payBookId", "amount", "textSearch", "remain", "contactId", "shopId"}));
  // The amount was sent as text and the payload keeps it so, hence "150" and not 150.
  EXPECT_EQ(update["body"]["remain"], "150");
  // payBook is the entry as it stood before the update, while body holds the changes.
  EXPECT_EQ(update["payBook"]["amount"], 100);
  EXPECT_EQ(update["payBook"]["historyPay"], Json::array());
}

TEST_F(PayBookEvents, PaymentPayload) {
  std::string a = debt(2, 100, "2024-05-01T03:00:00.000Z");
  std::string b = debt(2, 50, "2024-05-01T05:00:00.000Z");
  auto input = check_pay_v2_body({{"contactId", "C"},
                                  {"amount", 130},
                                  {"time", "2024-05-01T04:00:00.000Z"},
                                  {"typeOfMoneyId", "cash"},
                                  {"note", "trả"},
                                  {"mapAmount", {{a, 100}, {b, 30}}}});
  ASSERT_TRUE(input);
  ASSERT_TRUE(pay_pay_book_v2(db.conn, session, *input, kRecorder));
  const Json& payload = only("Pay_PayBookV2");
  EXPECT_EQ(payload_keys(payload), (std::vector<std::string>{"countCompleted", "payForIds", "mapPayBooks", "mapAmount",
                                                        "contactId", "type", "payId", "amount", "time", "typeOfMoneyId",
                                                        "note", "shop", "employeeId", "contextData"}));
  // Only debt a is closed, 100 - 100 = 0; debt b keeps 50 - 30 = 20.
  EXPECT_EQ(payload["countCompleted"], 1);
  EXPECT_EQ(payload["type"], 22);
  // The requested 04:00 is moved to one second after the latest debt paid, 05:00:00.
  EXPECT_EQ(payload["time"], "2024-05-01T05:00:01.000Z");
  EXPECT_EQ(payload["mapPayBooks"][b]["remain"], 20);
  EXPECT_EQ(payload["mapPayBooks"][b]["paid"], 30);
  EXPECT_EQ(payload["mapPayBooks"][a]["remain"], 0);
}

// The seller side has 100 and the buyer side 140, so 100 is cleared: 70 from the older buyer debt
// and 30 from the newer, which keeps 40.
TEST_F(PayBookEvents, ClearingAndItsCancel) {
  std::string seller = debt(1, 100, "2024-05-01T03:00:00.000Z");
  std::string buyer_a = debt(2, 70, "2024-05-01T03:00:00.000Z");
  std::string buyer_b = debt(2, 70, "2024-05-02T03:00:00.000Z");
  auto cleared = clear_contact_debts(db.conn, session, {{"contactId", "C"}}, kRecorder);
  ASSERT_TRUE(cleared) << cleared.error().text();
  // The operation's own result has no error key; the HTTP reply adds it.
  EXPECT_EQ(*cleared, Json({{"totalAmount", 100}}));
  const Json& payload = only("Clearing_Debt");
  EXPECT_EQ(payload_keys(payload),
            (std::vector<std::string>{"countFromSellerCompleted", "countFromBuyerCompleted", "mapBuyerAmount",
                                      "mapSellerAmount", "totalAmount", "mapPayBooks", "contactId", "time", "shop",
                                      "employeeId", "contextData", "shopClearingDebt", "contactClearingDebt"}));
  EXPECT_EQ(payload["countFromSellerCompleted"], 1);
  EXPECT_EQ(payload["countFromBuyerCompleted"], 1);
  EXPECT_EQ(payload["mapBuyerAmount"], Json({{buyer_a, 70}, {buyer_b, 30}}));
  // The seller's debts come first, then the buyer's from oldest to newest.
  EXPECT_EQ(payload_keys(payload["mapPayBooks"]), (std::vector<std::string>{seller, buyer_a, buyer_b}));
  EXPECT_EQ(payload["mapPayBooks"][buyer_b]["remain"], 40);
  EXPECT_EQ(payload["shopClearingDebt"]["type"], 33);
  EXPECT_EQ(payload["contactClearingDebt"]["time"], payload["time"]);

  // Copied out before the clear below, which ends the life of payload.
  std::string contact_side = payload["contactClearingDebt"]["payBookId"];
  recorded_events().clear();
  auto cancelled = cancel_clearing_debt(db.conn, session, {{"payBookId", contact_side}}, kRecorder);
  ASSERT_TRUE(cancelled) << cancelled.error().text();
  const Json& undo = only("Cancel_Clearing_Debt");
  EXPECT_EQ(payload_keys(undo), (std::vector<std::string>{"shopId", "contactId", "amount", "mapSellerAmount",
                                                     "mapBuyerAmount", "mapPayBooks", "contextData"}));
  // The named entry's debts (in the store's order) come before the partner's.
  std::vector<std::string> listed = payload_keys(undo["mapPayBooks"]);
  // Must hold before begin() + 2 is formed below. The first two ids are compared as a set because
  // their order is left to the store.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.begin() + 2), (std::set<std::string>{buyer_a, buyer_b}));
  EXPECT_EQ(listed.back(), seller);
  EXPECT_EQ(undo["mapPayBooks"][buyer_b]["remain"], 40);  // as they stood before the cancel
  EXPECT_EQ(undo["mapSellerAmount"], Json({{seller, 100}}));
}

// Three debts share one payment, but only the one from an import order needs an order payment. The
// hand debt has no document and the rental debt is left out of orderPaysToCancel.
TEST_F(PayBookEvents, CancelPaymentPicksTheOrderPayments) {
  const std::string paid_at = "2024-05-02T03:00:00.000Z";
  std::string hand = debt(2, 100, "2024-05-01T03:00:00.000Z", {{"remain", 0}, {"paid", 100}});
  std::string rent = debt(2, 50, "2024-05-01T03:00:00.000Z", {{"referFromName", "Rent_Order"}, {"referFromId", "R"}});
  // 200 less a share of 33.333333, already rounded to six decimals.
  std::string sale = debt(2, 200, "2024-05-01T03:00:00.000Z",
                          {{"referFromName", "Import_Order"}, {"referFromId", "O"}, {"remain", 166.666667}});
  std::string payment =
      debt(22, 183.3333334, paid_at,
           {{"payForIds", {hand, rent, sale}}, {"mapAmount", {{hand, 100}, {rent, 50}, {sale, 33.3333334}}}});
  auto pay = insert_row(db.conn, "OrderPays", {{"orderId", "O"}, {"time", paid_at}, {"amount", 33.333333}});
  ASSERT_TRUE(
      insert_row(db.conn, "OrderPays", {{"orderId", "O"}, {"time", "2024-05-01T03:00:00.000Z"}, {"amount", 1}}));
  ASSERT_TRUE(pay);
  auto cancelled = cancel_pay_data(db.conn, session, {{"payBookId", payment}}, kRecorder);
  ASSERT_TRUE(cancelled) << cancelled.error().text();
  const Json& payload = only("Cancel_Pay_Data");
  EXPECT_EQ(payload_keys(payload),
            (std::vector<std::string>{"payBook", "mapRelatePayBook", "contextData", "orderPaysToCancel"}));
  EXPECT_EQ(payload_keys(payload["orderPaysToCancel"]), (std::vector<std::string>{sale}));
  EXPECT_EQ(payload["orderPaysToCancel"][sale]["payment"]["orderPayId"], (*pay)["orderPayId"]);
  EXPECT_EQ(payload["orderPaysToCancel"][sale]["payments"].size(), 2u);
  auto restored = select_row_by_pk(db.conn, "PayBooks", sale);
  ASSERT_TRUE(restored && *restored);
  // 166.666667 + 33.3333334 = 200.0000004, stored as 200 after rounding to six decimals.
  EXPECT_EQ((**restored)["remain"], 200);
  // The debt was seeded with paid 0, so taking the share off goes below zero: the subtraction is
  // not held at 0.
  EXPECT_EQ((**restored)["paid"], -33.333333);
}

}  // namespace
}  // namespace mirel::test
