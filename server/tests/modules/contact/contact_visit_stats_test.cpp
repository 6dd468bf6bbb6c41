// The contact listener's visit and spend statistics: every pair of the
// status-change table, the counters of a new order by status, the last
// visit that only moves forward, hasTransaction, and the rent-order status
// events that reuse the table.
#include <gtest/gtest.h>

#include "listener_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kBefore = "2025-01-01T00:00:00.000Z";

class VisitStats : public ContactListenerTest {
 protected:
  void SetUp() override {
    ContactListenerTest::SetUp();
    add_contact("c1", {{"noWaitingOrder", 5},
                       {"noPreOrder", 5},
                       {"noDeliveringOrder", 5},
                       {"noReceivedOrder", 5},
                       {"numberOfVisit", 5},
                       {"spendMoney", 1000000},
                       {"lastVisited", kBefore},
                       {"hasTransaction", true}});
  }
  static Json order(int status, double net = 150000) {
    return {{"orderId", "O1"}, {"contactId", "c1"}, {"statusOfOrder", status}, {"netAmount", net}};
  }
};

struct PairCase {
  Json old_status, new_status;
  ContactDeltas expected;
};

TEST_F(VisitStats, EveryStatusPairMovesItsCountersAndNoOthers) {
  const PairCase cases[] = {
      {1, 2, {{"noWaitingOrder", -1}, {"noPreOrder", 1}}},
      {1, 3, {{"noWaitingOrder", -1}}},
      {2, 4, {{"noDeliveringOrder", 1}, {"noPreOrder", -1}}},
      {2, 6, {{"noPreOrder", -1}, {"noCanceledOrder", 1}}},
      {4, 5, {{"noDeliveringOrder", -1}, {"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", 150000}}},
      {"4", "5.9", {{"noDeliveringOrder", -1}, {"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", 150000}}},
      {4, 6, {{"noDeliveringOrder", -1}, {"noCanceledOrder", 1}}},
      {5, 6, {{"numberOfVisit", -1}, {"noReceivedOrder", -1}, {"noCanceledOrder", 1}, {"spendMoney", -150000}}},
      {3, 5, {}},
      {6, 4, {}},
      {5, 5, {}},
      {2, 1, {}},
  };
  for (const PairCase& c : cases) {
    const Json payload = {{"order", order(4)},
                          {"oldStatus", c.old_status},
                          {"newStatus", c.new_status},
                          {"time", "2025-02-01T00:00:00.000Z"}};
    EXPECT_EQ(deltas_of("c1", "Change_Status_Sell_Order", payload), c.expected)
        << c.old_status.dump() << " -> " << c.new_status.dump();
  }
}

TEST_F(VisitStats, ACompletionMovesTheLastVisitOnlyForward) {
  struct Case {
    Json time;
    Json expected;
  };
  const Case cases[] = {
      {"2024-12-31T00:00:00.000Z", kBefore},                // earlier
      {kBefore, kBefore},                                   // equal
      {nullptr, kBefore},                                   // no time
      {"2025-03-01 08:00:00", "2025-03-01T01:00:00.000Z"},  // local wall clock, later
  };
  for (const Case& c : cases) {
    Json payload = {{"order", order(4)}, {"oldStatus", 4}, {"newStatus", 5}};
    if (!c.time.is_null()) payload["time"] = c.time;
    emit("Change_Status_Sell_Order", payload);
    EXPECT_EQ(contact("c1")["lastVisited"], c.expected) << c.time.dump();
    EXPECT_EQ(contact("c1")["hasTransaction"], true);
  }
}

TEST_F(VisitStats, CancellingTheOnlyCompletedOrderClearsHasTransaction) {
  for (int visits : {2, 1}) {
    ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"numberOfVisit", visits}, {"hasTransaction", true}},
                            {StoreFilter::Eq("contactId", "c1")}));
    emit("Change_Status_Sell_Order", {{"order", order(5)}, {"oldStatus", 5}, {"newStatus", 6}});
    EXPECT_EQ(contact("c1")["hasTransaction"], visits != 1) << visits;
  }
}

TEST_F(VisitStats, ANewOrderIsCountedByItsStatus) {
  const std::pair<Json, ContactDeltas> cases[] = {
      {1, {{"noWaitingOrder", 1}}},
      {2, {{"noPreOrder", 1}}},
      {"4", {{"noDeliveringOrder", 1}}},
      {5, {{"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", 150000}}},
      {3, {}},
      {6, {}},
  };
  for (const auto& [status, expected] : cases) {
    Json o = order(0);
    o["statusOfOrder"] = status;
    o["time"] = "2024-06-01T00:00:00.000Z";  // before the last visit: no buying period
    EXPECT_EQ(deltas_of("c1", "Create_Sell_Order", {{"order", o}}), expected) << status.dump();
  }
}

TEST_F(VisitStats, MissingCountersStartAtTheAmounts) {
  add_contact("c2");
  ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"spendMoney", nullptr}, {"numberOfVisit", 0}},
                          {StoreFilter::Eq("contactId", "c2")}));
  Json o = order(5, 70000);
  o["contactId"] = "c2";
  o["time"] = "2025-02-01T00:00:00.000Z";
  emit("Create_Sell_Order", {{"order", o}});
  const Json row = contact("c2");
  EXPECT_EQ(row["spendMoney"], 70000);
  EXPECT_EQ(row["numberOfVisit"], 1);
  EXPECT_EQ(row["lastVisited"], "2025-02-01T00:00:00.000Z");
  EXPECT_EQ(row["hasTransaction"], true);
}

TEST_F(VisitStats, RentCancellationAndCompletionUseTheSameTable) {
  // A completed rental cancelled: the recalled money stays spent.
  Json rental = order(5, 100000);
  rental["extraInfo"] = {{"moneyFromRecall", 20000}};
  EXPECT_EQ(
      deltas_of("c1", "Process_Cancel_Rent_Order", {{"order", rental}}),
      (ContactDeltas{{"numberOfVisit", -1}, {"noReceivedOrder", -1}, {"noCanceledOrder", 1}, {"spendMoney", -80000}}));
  rental["extraInfo"]["moneyFromRecall"] = 150000;
  EXPECT_EQ(deltas_of("c1", "Process_Cancel_Rent_Order", {{"order", rental}})["spendMoney"], 50000);

  // Completion counts 4 -> 5 whatever the stored status; the payload's
  // contactId wins over the order's.
  add_contact("c2");
  Json stored_as_two = order(2, 90000);
  EXPECT_EQ(
      deltas_of("c2", "Process_Complete_Rent_Order",
                {{"order", stored_as_two}, {"contactId", "c2"}, {"newStatus", 5}, {"time", "2025-02-02"}}),
      (ContactDeltas{{"noDeliveringOrder", -1}, {"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", 90000}}));
}

TEST_F(VisitStats, AStatusEventWithoutAContactWritesNothing) {
  const Json before = contact("c1");
  // An id naming no contact and no customer object: not even the treatment step runs.
  emit("Change_Status_Sell_Order", {{"order", order(4)}, {"contactId", "nobody"}, {"oldStatus", 4}, {"newStatus", 5}});
  // Names of the table in another case are no events of the listener.
  emit("change_status_sell_order", {{"order", order(4)}, {"oldStatus", 4}, {"newStatus", 5}});
  emit("Pay_Order", {{"order", order(4)}, {"oldStatus", 4}, {"newStatus", 5}});
  EXPECT_EQ(contact("c1"), before);
  // With empty ids everywhere, the payload's customer object is the contact:
  // the counters go to its contactId, which names c1.
  Json o = order(4);
  o["contactId"] = "";
  EXPECT_EQ(
      deltas_of(
          "c1", "Change_Status_Sell_Order",
          {{"order", o}, {"contactId", ""}, {"customer", {{"contactId", "c1"}}}, {"oldStatus", 4}, {"newStatus", 6}}),
      (ContactDeltas{{"noDeliveringOrder", -1}, {"noCanceledOrder", 1}}));
}

TEST_F(VisitStats, AFailingStepUndoesTheEarlierOnes) {
  // The treatment step of a cancelled completed sale, last of the event,
  // meets a store error: the counters written before it are undone.
  ASSERT_TRUE(conn.exec("DROP TABLE \"CustomerTreatments\""));
  Json o = order(5);
  o["SellLines"] = {{{"orderLineId", "L1"}, {"metaInfo", {{"isTreatment", true}}}}};
  const Json before = contact("c1");
  emit("Change_Status_Sell_Order", {{"order", o}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(contact("c1"), before);
  // Without the treatment line the same event goes through.
  o["SellLines"] = Json::array();
  EXPECT_EQ(
      deltas_of("c1", "Change_Status_Sell_Order", {{"order", o}, {"oldStatus", 5}, {"newStatus", 6}}),
      (ContactDeltas{{"numberOfVisit", -1}, {"noReceivedOrder", -1}, {"noCanceledOrder", 1}, {"spendMoney", -150000}}));
}

}  // namespace
