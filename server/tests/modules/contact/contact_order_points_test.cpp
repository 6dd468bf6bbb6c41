// Reward points that orders move onto the customer: the movements of new
// orders, status changes and returns with their history entries (newest
// first, unclamped totalPoint), the clamp at 0 everywhere but on status
// changes, and the gate (walk-in customer, shop switch, contact switch).
#include <gtest/gtest.h>

#include "listener_fixture.hpp"
#include "modules/contact/order_points.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// One expected history entry.
struct Entry {
  // The direction of a movement lies in the type, "consume" or "reward"; point is its size and is
  // not negative in any case here, even where the order carries -5.
  const char* type;
  double point, total;
  const char* action;
  const char* note;
};

// One event run against a contact that starts with the given balance and one older entry. An empty
// entries list means the event must leave the history as it was.
struct PointCase {
  const char* what;
  double balance;
  const char* event;
  Json payload;
  double expected_balance;
  std::vector<Entry> entries;  // new entries, front first
};

// Keys in extra replace the defaults at the top level, so a test can point the sale at another
// contact by passing contactId.
Json sale(int status, Json extra = Json::object()) {
  Json order = {
      {"orderId", "O1"}, {"orderCode", "DH1"}, {"contactId", "c1"}, {"statusOfOrder", status}, {"employeeId", "e1"}};
  order.update(extra);
  return order;
}
// The amount sits in redeemInfo.pointValue. An order with only a redeemId still counts as
// redeeming, but with 0 points, as the cancellation case below shows.
const Json kSpend50 = {{"redeemId", "r1"}, {"redeemInfo", {{"pointValue", 50}}}};

class OrderPoints : public ContactListenerTest {
 protected:
  void SetUp() override {
    ContactListenerTest::SetUp();
    add_contact("c1");
  }
};

// The cases share one contact, so its balance and history are written anew before each event.
// Where an order both spends and earns, spending goes first: 100 - 50 = 50, then 50 + 10 = 60, and
// each entry is put in front of the one before. On completion the points come from the event's own
// rewardPoint, since that order carries none.
TEST_F(OrderPoints, EachMovementWritesBalanceAndHistory) {
  // Its action occurs in none of the expected entries, so it can be told apart from whatever the
  // event adds.
  const Json old_entry = {{"type", "reward"}, {"point", 1}, {"totalPoint", 1}, {"action", "edit_point"}};
  // The return stores its points as -5. Creating it applies them as they are, 3 - 5 = -2 and a
  // stored balance of 0; cancelling it turns the sign round, 0 + 5 = 5.
  const Json return_order = {{"orderId", "R1"}, {"orderCode", "TH1"}, {"contactId", "c1"}, {"rewardPoint", -5}};
  const std::vector<PointCase> cases = {
      {"a new order spends 50",
       100,
       "Create_Sell_Order",
       {{"order", sale(1, kSpend50)}},
       50,
       {{"consume", 50, 50, "create_sell_order", "Đổi điểm cho đơn DH1"}}},
      {"a new completed order earns 10",
       100,
       "Create_Sell_Order",
       {{"order", sale(5, {{"rewardPoint", 10}})}},
       110,
       {{"reward", 10, 110, "create_sell_order", "Điểm thưởng từ đơn DH1"}}},
      {"an open order earns nothing yet",
       100,
       "Create_Sell_Order",
       {{"order", sale(4, {{"rewardPoint", 10}})}},
       100,
       {}},
      {"spending and earning: the reward entry ends up first",
       100,
       "Create_Sell_Order",
       {{"order", sale(5, {{"redeemId", "r1"}, {"redeemInfo", {{"pointValue", 50}}}, {"rewardPoint", 10}})}},
       60,
       {{"reward", 10, 60, "create_sell_order", "Điểm thưởng từ đơn DH1"},
        {"consume", 50, 50, "create_sell_order", "Đổi điểm cho đơn DH1"}}},
      {"spending beyond the balance is clamped, the entry is not",
       30,
       "Create_Sell_Order",
       {{"order", sale(1, kSpend50)}},
       0,
       {{"consume", 50, -20, "create_sell_order", "Đổi điểm cho đơn DH1"}}},
      {"cancelling takes the earned points back without a clamp",
       10,
       "Change_Status_Sell_Order",
       {{"order", sale(5, {{"rewardPoint", 30}})}, {"oldStatus", 5}, {"newStatus", 6}},
       -20,
       {{"consume", 30, -20, "cancel_sell_order", "Thu hồi điểm thưởng do hủy đơn DH1"}}},
      {"cancelling gives the spent points back, 0 included",
       100,
       "Change_Status_Sell_Order",
       {{"order", sale(4, {{"redeemId", "r1"}})}, {"oldStatus", 4}, {"newStatus", 6}},
       100,
       {{"reward", 0, 100, "cancel_sell_order", "Hoàn điểm do hủy đơn DH1"}}},
      {"completing adds the event's points",
       100,
       "Change_Status_Sell_Order",
       {{"order", sale(4)}, {"oldStatus", 4}, {"newStatus", 5}, {"rewardPoint", 15}},
       115,
       {{"reward", 15, 115, "create_sell_order", "Điểm thưởng từ đơn DH1"}}},
      {"a return takes points back, clamped",
       3,
       "Create_Return_Order",
       {{"returnOrder", return_order}},
       0,
       {{"consume", 5, -2, "create_return_order", "Trừ điểm thưởng vì trả hàng, mã trả hàng TH1"}}},
      {"a cancelled return gives them back",
       0,
       "Cancel_Return_Order",
       {{"returnOrder", return_order}},
       5,
       {{"reward", 5, 5, "cancel_return_order", "Hoàn điểm vì hủy trả hàng, mã trả hàng TH1"}}},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(update_rows(conn, "Contacts",
                            Json{{"rewardPoint", c.balance}, {"historyRedeems", Json::array({old_entry})}},
                            {StoreFilter::Eq("contactId", "c1")}));
    // The row is read straight afterwards, so the listener must have finished its writes when emit
    // returns.
    emit(c.event, c.payload);
    const Json row = contact("c1");
    EXPECT_EQ(row["rewardPoint"].get<double>(), c.expected_balance);
    const Json& history = row["historyRedeems"];
    // The extra one is the older entry. This has to be an ASSERT: history is const, and indexing a
    // const JSON array past its end is undefined behaviour.
    ASSERT_EQ(history.size(), c.entries.size() + 1) << history.dump();
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const Entry& e = c.entries[i];
      EXPECT_EQ(history[i]["type"], e.type);
      EXPECT_EQ(history[i]["point"].get<double>(), e.point);
      EXPECT_EQ(history[i]["totalPoint"].get<double>(), e.total);
      EXPECT_EQ(history[i]["action"], e.action);
      EXPECT_EQ(history[i]["note"], e.note);
      EXPECT_EQ(history[i]["time"], format_now_iso());
    }
    EXPECT_EQ(history.back()["action"], "edit_point");  // the older entry stays last
  }
}

// The first half sends real events for the contact "S"; the second half asks the gate function
// directly, with "S" as the id that marks the walk-in customer.
TEST_F(OrderPoints, TheGateKeepsWalkInCustomersAndSwitchedOffContactsOut) {
  add_contact("S", {{"rewardPoint", 0}});
  Json walk_in = sale(5, {{"rewardPoint", 10}, {"contactId", "S"}});
  emit("Create_Sell_Order", {{"order", walk_in}});
  emit("Change_Status_Sell_Order", {{"order", walk_in}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(contact("S")["rewardPoint"], 0);
  // The balance alone proves little: had both events passed, 10 earned and 10 taken back would
  // also end at 0. The empty history rules that out.
  EXPECT_TRUE(contact("S")["historyRedeems"].empty());

  const Json on = {{"pointSettings", {{"enable", true}}}};
  struct Gate {
    Json contact, shop;
    bool takes;
  };
  // Each row is contact, shop settings, expected answer. disablePoint blocks as the text "0" but
  // not as the number 0 or an empty text. On the shop side a false switch, missing settings and
  // settings that are no object all refuse.
  const Gate gates[] = {
      {{{"contactId", "c1"}}, on, true},
      {{{"contactId", "S"}}, on, false},
      {{{"contactId", "c1"}, {"disablePoint", "0"}}, on, false},  // a non-empty text
      {{{"contactId", "c1"}, {"disablePoint", 0}}, on, true},
      {{{"contactId", "c1"}, {"disablePoint", ""}}, on, true},
      {{{"contactId", "c1"}}, {{"pointSettings", {{"enable", false}}}}, false},
      {{{"contactId", "c1"}}, Json::object(), false},
      {{{"contactId", "c1"}}, {{"pointSettings", true}}, false},
  };
  for (const Gate& g : gates)
    EXPECT_EQ(contact_takes_points(g.contact, "S", g.shop), g.takes) << g.contact.dump() << g.shop.dump();
}

// A null history must not make the event fail or lose its entry: the new entry becomes the first
// of a fresh list.
TEST_F(OrderPoints, AHistoryThatIsNoListStartsAgain) {
  ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"rewardPoint", 100}, {"historyRedeems", nullptr}},
                          {StoreFilter::Eq("contactId", "c1")}));
  emit("Create_Sell_Order", {{"order", sale(1, kSpend50)}});
  const Json row = contact("c1");
  ASSERT_EQ(row["historyRedeems"].size(), 1u) << row.dump();
  // The ids of the order and the employee are copied from the order into the entry.
  EXPECT_EQ(row["historyRedeems"][0]["orderId"], "O1");
  EXPECT_EQ(row["historyRedeems"][0]["employeeId"], "e1");
}

}  // namespace
