// An edited sell order on its customers: the statistics move by the exact
// inverse of the new-order counters (an edit never counts a cancellation),
// points are corrected for the same customer or moved between customers,
// and the last-order records follow a change of customer.
#include <gtest/gtest.h>

#include "listener_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The counters start above 0 and the spending above the amounts used, so a decrease shows in full.
// noCanceledOrder starts at 0, where a wrongly counted cancellation would show at once.
const Json kCounters = {{"noWaitingOrder", 3},  {"noPreOrder", 3},    {"noDeliveringOrder", 3},
                        {"noReceivedOrder", 3}, {"numberOfVisit", 3}, {"spendMoney", 500},
                        {"noCanceledOrder", 0}, {"rewardPoint", 100}, {"hasTransaction", true}};

// A and B start out equal. Within a test their rows are not reset, so the checks on counters
// compare a snapshot taken before each update with the row after it.
class OrderUpdate : public ContactListenerTest {
 protected:
  void SetUp() override {
    ContactListenerTest::SetUp();
    add_contact("A", kCounters);
    add_contact("B", kCounters);
  }
  static Json order(const char* contact, int status, double net, Json extra = Json::object()) {
    Json o = {{"orderId", "O1"},         {"orderCode", "DH1"}, {"contactId", contact},
              {"statusOfOrder", status}, {"netAmount", net},   {"time", "2025-01-01T00:00:00.000Z"}};
    o.update(extra);
    return o;
  }
  // The statistics step is triggered by changedData, while points are worked out from the two
  // orders themselves: the points test passes an empty changedData and the balance still moves.
  void update(const Json& old_order, const Json& new_order, const Json& changed) {
    emit("Update_Sell_Order", {{"oldOrder", old_order}, {"newOrder", new_order}, {"changedData", changed}});
  }
};

TEST_F(OrderUpdate, AnEditOfTheSameCustomerChangesOnlyTheSpending) {
  // Undoing the old order and counting the new one cancel out in every counter. Only a completed
  // order leaves a remainder in the spending: -100 + 150 = 50.
  for (int status : {1, 2, 4, 5, 6}) {
    const Json a = contact("A");
    update(order("A", status, 100), order("A", status, 150), {{"netAmount", 150}});
    // Left empty, this means no counter may differ; columns without a change do not appear in the
    // result of deltas.
    ContactDeltas expected;
    if (status == 5) expected["spendMoney"] = 50;
    EXPECT_EQ(deltas(a, contact("A")), expected) << status;
    EXPECT_EQ(contact("A")["hasTransaction"], true);
  }
  // Each trigger of the statistics step; an amount that stays but is sent
  // again counts nothing either.
  for (const Json& changed : {Json{{"moneyPay", 0}}, Json{{"time", "2025-01-01"}}, Json{{"contactId", "A"}}}) {
    const Json a = contact("A");
    update(order("A", 5, 100), order("A", 5, 100), changed);
    EXPECT_EQ(deltas(a, contact("A")), ContactDeltas{}) << changed.dump();
  }
}

TEST_F(OrderUpdate, AChangeOfCustomerMovesTheCounters) {
  struct Case {
    int status;
    ContactDeltas moved;  // what B gains and A loses
  };
  const Case cases[] = {
      {1, {{"noWaitingOrder", 1}}},
      {2, {{"noPreOrder", 1}}},
      {4, {{"noDeliveringOrder", 1}}},
      {5, {{"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", 100}}},
      {3, {}},
  };
  // With points off, the updates below can move nothing but the statistics.
  set_shop({{"pointSettings", {{"enable", false}}}});
  for (const Case& c : cases) {
    // Taken anew for each case because the moves add up: after status 1, A has 2 waiting orders
    // and B has 4.
    const Json a = contact("A"), b = contact("B");
    // Status and amount are equal on both sides, so any difference comes from the customer alone.
    update(order("A", c.status, 100), order("B", c.status, 100), {{"contactId", "B"}});
    ContactDeltas lost;
    for (const auto& [column, amount] : c.moved) lost[column] = -amount;
    EXPECT_EQ(deltas(a, contact("A")), lost) << c.status;
    EXPECT_EQ(deltas(b, contact("B")), c.moved) << c.status;
  }
  // A completed order with money recalled takes back its spending less
  // the recall, as a cancellation would.
  const Json a = contact("A");
  update(order("A", 5, 100, {{"extraInfo", {{"moneyFromRecall", 30}}}}), order("B", 5, 100), {{"contactId", "B"}});
  // A result without spendMoney would read as 0 here and fail the check. The expected value is
  // -(100 - 30).
  EXPECT_EQ(deltas(a, contact("A"))["spendMoney"], -70);
  // Null or empty triggers leave the statistics alone.
  const Json b = contact("B");
  // The two orders do name different customers, yet nothing moves: the step goes by the values in
  // changedData and does not compare the orders.
  update(order("A", 4, 100), order("B", 4, 100), {{"netAmount", nullptr}, {"contactId", ""}});
  EXPECT_EQ(deltas(b, contact("B")), ContactDeltas{});
}

// A correction is written as one entry for the difference, not as a refund plus a new charge:
// spending 30 instead of 10 takes 20 more, 100 - 20 = 80.
TEST_F(OrderUpdate, PointsOfTheSameCustomerAreCorrected) {
  const Json spend10 = {{"redeemId", "r"}, {"redeemInfo", {{"pointValue", 10}}}};
  const Json spend30 = {{"redeemId", "r"}, {"redeemInfo", {{"pointValue", 30}}}};
  update(order("A", 1, 0, spend10), order("A", 1, 0, spend30), Json::object());
  Json row = contact("A");
  EXPECT_EQ(row["rewardPoint"], 80);
  ASSERT_EQ(row["historyRedeems"].size(), 1u);
  EXPECT_EQ(row["historyRedeems"][0]["type"], "consume");
  EXPECT_EQ(row["historyRedeems"][0]["point"], 20);
  EXPECT_EQ(row["historyRedeems"][0]["totalPoint"], 80);
  EXPECT_EQ(row["historyRedeems"][0]["action"], "update_sell_order");
  EXPECT_EQ(row["historyRedeems"][0]["note"], "Cập nhật đổi điểm khi cập nhật đơn DH1");

  // Earned points lowered on a completed order; below 0 the balance is 0.
  update(order("A", 5, 0, {{"rewardPoint", 150}}), order("A", 5, 0, {{"rewardPoint", 20}}), Json::object());
  // This continues from the 80 left above: 20 - 150 = -130 gives -50 in the entry and 0 in the
  // balance.
  row = contact("A");
  EXPECT_EQ(row["rewardPoint"], 0);
  EXPECT_EQ(row["historyRedeems"][0]["type"], "consume");
  EXPECT_EQ(row["historyRedeems"][0]["point"], 130);
  EXPECT_EQ(row["historyRedeems"][0]["totalPoint"], -50);
  EXPECT_EQ(row["historyRedeems"][0]["note"], "Cập nhật điểm thưởng khi cập nhật đơn DH1");
  // ... and on an order that was not completed nothing moves.
  update(order("A", 4, 0, {{"rewardPoint", 50}}), order("A", 4, 0, {{"rewardPoint", 20}}), Json::object());
  // The two entries are those of the corrections above; this update added none.
  EXPECT_EQ(contact("A")["historyRedeems"].size(), 2u);
}

// The old customer is settled first by refund, then by taking back what was earned: 100 + 10 =
// 110, 110 - 5 = 105. The new customer is treated as if the order were new: 100 - 10 = 90, 90 + 5
// = 95. Index 0 is therefore the later of each pair.
TEST_F(OrderUpdate, PointsMoveWithTheCustomer) {
  const Json old_order =
      order("A", 5, 0, {{"redeemId", "r"}, {"redeemInfo", {{"pointValue", 10}}}, {"rewardPoint", 5}});
  const Json new_order =
      order("B", 5, 0, {{"redeemId", "r"}, {"redeemInfo", {{"pointValue", 10}}}, {"rewardPoint", 5}});
  update(old_order, new_order, {{"contactId", "B"}});
  const Json a = contact("A"), b = contact("B");
  EXPECT_EQ(a["rewardPoint"], 105);  // +10 back, -5 taken
  ASSERT_EQ(a["historyRedeems"].size(), 2u);
  EXPECT_EQ(a["historyRedeems"][0]["type"], "consume");
  EXPECT_EQ(a["historyRedeems"][0]["note"], "Hủy điểm vì thay đổi khách hàng khi cập nhật đơn DH1");
  EXPECT_EQ(a["historyRedeems"][1]["type"], "reward");
  EXPECT_EQ(a["historyRedeems"][1]["note"], "Hoàn điểm vì thay đổi khách hàng khi cập nhật đơn DH1");
  EXPECT_EQ(b["rewardPoint"], 95);  // -10 spent, +5 earned
  ASSERT_EQ(b["historyRedeems"].size(), 2u);
  EXPECT_EQ(b["historyRedeems"][0]["action"], "create_sell_order");

  // Points off in the shop: nothing for either.
  set_shop({{"pointSettings", {{"enable", false}}}});
  // The same move in reverse, which with points on would have added entries to both contacts. The
  // counts stay at the 2 each already had.
  update(new_order, old_order, {{"contactId", "A"}});
  EXPECT_EQ(contact("A")["historyRedeems"].size(), 2u);
  EXPECT_EQ(contact("B")["historyRedeems"].size(), 2u);
}

// When A loses O1, its record has to fall back to an order it still has in the store; B takes its
// record from the order in the event.
TEST_F(OrderUpdate, TheLastOrderRecordsFollowAChangeOfCustomer) {
  // This is the only order the test itself stores; O1 exists just in the event. It has no
  // SellLines, which yields an empty products list.
  store_row("SellOrders", {{"orderId", "O0"},
                           {"shopId", "S"},
                           {"contactId", "A"},
                           {"kindOfOrder", 1},
                           {"statusOfOrder", 5},
                           {"time", "2024-12-01T00:00:00.000Z"}});
  // A's record names O1 beforehand, so a record left untouched would fail the check below.
  ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"lastOrderInfo", {{"orderId", "O1"}, {"time", "2025-01-01"}}}},
                          {StoreFilter::Eq("contactId", "A")}));
  Json moved = order("B", 5, 100, {{"SellLines", Json::array()}});
  update(order("A", 5, 100), moved, {{"contactId", "B"}});
  EXPECT_EQ(contact("A")["lastOrderInfo"],
            (Json{{"orderId", "O0"}, {"time", "2024-12-01T00:00:00.000Z"}, {"products", Json::array()}}));
  // B had no last order before, and the time is the full text from the order, not the short one
  // that stood in A's record.
  EXPECT_EQ(contact("B")["lastOrderInfo"],
            (Json{{"orderId", "O1"}, {"time", "2025-01-01T00:00:00.000Z"}, {"products", Json::array()}}));
}

}  // namespace
