// The events the contact listener handles by itself: pre-order and supplier
// counters, deleted contact groups and labels, an order's shipping address
// filling an empty contact address; and the shipping addresses remembered
// from open orders, compared by their display text.
#include <gtest/gtest.h>

#include "listener_fixture.hpp"
#include "modules/contact/shipping_address.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Emits events through the ContactListenerTest fixture and checks what they change on stored
// contacts. Counter cases compare signed changes from deltas_of, while the other event tests read
// the contact back after emit. Contact c1 is added after the base SetUp, with counters above zero
// so that decreases have room to show. The address tests first check address_to_ship_text alone,
// then the list of extra addresses, where that text decides what is a duplicate.
class CounterEvents : public ContactListenerTest {
 protected:
  void SetUp() override {
    ContactListenerTest::SetUp();
    add_contact("c1", {{"noPreOrder", 5}, {"noSupply", 2}, {"noPreSupply", 2}, {"supplyMoney", 1000}});
  }
};

TEST_F(CounterEvents, PreOrderAndSupplierCounters) {
  struct Case {
    const char* event;
    Json payload;
    ContactDeltas expected;
  };
  const Json customer = {{"contactId", "c1"}};
  const Json import = {{"contactId", "c1"}, {"netAmount", 300}};
  // A merge adds one pre-order and takes off the listed ones: 1 - 3 = -2, with 3 cancelled. An
  // empty or missing contact id changes nothing. A rental counts with orderType 2 or none, but not
  // with 1, as number or text. Import status 2 counts in noPreSupply and 1 in noSupply with its
  // money, so 2 to 1 moves the order across and 1 to 3 takes it back; 1 to 2 and 3 to 1 change
  // nothing. A contact named outside the order wins, yet the amount still comes from importOrder.
  const Case cases[] = {
      {"Merge_Pre_Order",
       {{"customer", customer}, {"listOrders", {"a", "b", "c"}}},
       {{"noPreOrder", -2}, {"noCanceledOrder", 3}}},
      {"Merge_Pre_Order", {{"customer", customer}}, {{"noPreOrder", 1}}},
      {"Merge_Pre_Order", {{"customer", {{"contactId", ""}}}, {"listOrders", {"a"}}}, {}},
      {"Split_Pre_Order", {{"customer", customer}}, {{"noPreOrder", 1}, {"noCanceledOrder", 1}}},
      {"Split_Pre_Order", Json::object(), {}},
      {"Process_Pickup_Rent_Order",
       {{"order", {{"contactId", "c1"}, {"orderType", 2}}}},
       {{"noDeliveringOrder", 1}, {"noPreOrder", -1}}},
      {"Process_Pickup_Rent_Order", {{"order", {{"contactId", "c1"}, {"orderType", 1}}}}, {}},
      {"Process_Pickup_Rent_Order", {{"order", {{"contactId", "c1"}, {"orderType", "1"}}}}, {}},
      {"Process_Pickup_Rent_Order",
       {{"contactId", "c1"}, {"order", {{"contactId", "other"}}}},
       {{"noDeliveringOrder", 1}, {"noPreOrder", -1}}},
      {"Create_Import_Order", {{"importOrder", import}}, {{"noPreSupply", 1}}},
      {"Change_Status_Import_Order",
       {{"importOrder", import}, {"oldStatus", 2}, {"newStatus", 1}},
       {{"noSupply", 1}, {"noPreSupply", -1}, {"supplyMoney", 300}}},
      {"Change_Status_Import_Order",
       {{"importOrder", import}, {"oldStatus", 1}, {"newStatus", 3}},
       {{"noSupply", -1}, {"supplyMoney", -300}}},
      {"Change_Status_Import_Order",
       {{"importOrder", import}, {"oldStatus", "2"}, {"newStatus", 3}},
       {{"noPreSupply", -1}}},
      {"Change_Status_Import_Order", {{"importOrder", import}, {"oldStatus", 1}, {"newStatus", 2}}, {}},
      {"Change_Status_Import_Order", {{"importOrder", import}, {"oldStatus", 3}, {"newStatus", 1}}, {}},
      {"Change_Status_Import_Order",
       {{"importOrder", {{"contactId", "other"}, {"netAmount", 5}}},
        {"customer", customer},
        {"oldStatus", 2},
        {"newStatus", 1}},
       {{"noSupply", 1}, {"noPreSupply", -1}, {"supplyMoney", 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(deltas_of("c1", c.event, c.payload), c.expected) << c.event << c.payload.dump();
}

TEST_F(CounterEvents, AReceivedImportSetsTheLastSupplyTime) {
  const Json import = {{"contactId", "c1"}, {"netAmount", 1}};
  emit("Change_Status_Import_Order",
       {{"importOrder", import}, {"oldStatus", 2}, {"newStatus", 1}, {"time", "2025-02-03T04:05:06.000Z"}});
  EXPECT_EQ(contact("c1")["lastTimeSupply"], "2025-02-03T04:05:06.000Z");
  // An event without a time clears the earlier value instead of keeping it.
  emit("Change_Status_Import_Order", {{"importOrder", import}, {"oldStatus", 2}, {"newStatus", 1}});
  EXPECT_EQ(contact("c1")["lastTimeSupply"], nullptr);
}

TEST_F(CounterEvents, DeletedGroupsAndLabelsLeaveTheContacts) {
  add_contact("g1", {{"groupId", 5}});
  add_contact("g2", {{"groupId", 5}, {"active", false}});
  add_contact("g3", {{"groupId", 5}, {"shopId", "T"}});
  add_contact("g4", {{"groupId", 6}});
  // The event gives the id as text and the contacts store a number; they must still match.
  // Contacts of the removed group move to group 1.
  emit("Remove_Group_Contact", {{"id", "5"}});
  EXPECT_EQ(contact("g1")["groupId"], 1);
  EXPECT_EQ(contact("g2")["groupId"], 1);  // inactive contacts move too
  EXPECT_EQ(contact("g3")["groupId"], 5);  // another shop
  EXPECT_EQ(contact("g4")["groupId"], 6);

  add_contact("l1", {{"labelIds", {"7", "8"}}});
  add_contact("l2", {{"labelIds", {"7", "9", "7"}}});
  add_contact("l3", {{"labelIds", {"7"}}, {"active", false}});
  add_contact("l4", {{"labelIds", {"7"}}, {"shopId", "T"}});
  // Here it is the other way round: a numeric id against labels stored as text.
  emit("Remove_Label_Contact", {{"id", 7}});
  EXPECT_EQ(contact("l1")["labelIds"], (Json{"8"}));
  EXPECT_EQ(contact("l2")["labelIds"], (Json{"9"}));  // every copy goes
  EXPECT_EQ(contact("l3")["labelIds"], (Json{"7"}));  // deleted contacts keep it
  EXPECT_EQ(contact("l4")["labelIds"], (Json{"7"}));
}

TEST_F(CounterEvents, AnOrderAddressFillsOnlyAnEmptyContactAddress) {
  const Json address = {{"detail", "12 Lý Thường Kiệt"}, {"shortAddress", "12 LTK"}};
  // c1 was added without an address, so this order's address is taken; the second order then finds
  // it filled.
  emit("Change_Address_To_Ship", {{"order", {{"contactId", "c1"}}}, {"address", address}});
  EXPECT_EQ(contact("c1")["address"]["shortAddress"], "12 LTK");
  emit("Change_Address_To_Ship", {{"order", {{"contactId", "c1"}}}, {"address", {{"shortAddress", "khác"}}}});
  EXPECT_EQ(contact("c1")["address"]["shortAddress"], "12 LTK");
}

TEST(ShippingAddressText, DisplayTextsOfAddresses) {
  const Json full = {{"detail", "  12 Hàng Bạc "},
                     {"ward", {{"wardName", "Hàng Bạc"}}},
                     {"district", {{"districtName", "Hoàn Kiếm"}}},
                     {"province", {{"provinceName", "Hà Nội"}}}};
  // Parts are trimmed, empty ones skipped, and the rest joined with commas. A shortAddress
  // replaces them and keeps its spaces, hence the two before the flag. The flag needs some text to
  // follow, so gmap alone gives nothing. A twoLevelAddress with text comes first and leaves out
  // the district; a blank one falls back to the address itself. A value that is not an object
  // gives an empty text.
  const std::pair<Json, std::string> cases[] = {
      {full, "12 Hàng Bạc, Hàng Bạc, Hoàn Kiếm, Hà Nội"},
      {{{"shortAddress", " số 5 "}, {"gmap", "x"}, {"detail", "bỏ qua"}}, " số 5  (⛳)"},
      {{{"ward", {{"wardName", ""}}}, {"province", {{"provinceName", "Huế"}}}, {"gmap", true}}, "Huế (⛳)"},
      {{{"gmap", true}}, ""},
      {{{"twoLevelAddress", full}, {"detail", "riêng"}}, "12 Hàng Bạc, Hàng Bạc, Hà Nội"},
      {{{"twoLevelAddress", {{"detail", " "}}}, {"detail", "riêng"}}, "riêng"},
      {Json(0), ""},
      {Json("12 Hàng Bạc"), ""},
  };
  for (const auto& [address, text] : cases) EXPECT_EQ(address_to_ship_text(&address), text) << address.dump();
}

class ShippingAddresses : public ContactListenerTest {
 protected:
  Json ship(const Json& address, int status = 1) {
    return {{"order", {{"orderId", "O"}, {"contactId", "c1"}, {"statusOfOrder", status}, {"addressToShip", address}}}};
  }
};

TEST_F(ShippingAddresses, OpenOrdersAddNewAddressesOnce) {
  add_contact("c1");
  // No address yet: the order's becomes it, even with an empty text.
  const Json first = {{"detail", ""}, {"gmap", "1"}};
  emit("Create_Sell_Order", ship(first));
  EXPECT_TRUE(contact("c1")["address"].is_object());
  EXPECT_EQ(contact("c1")["extraAddresses"], Json::array());

  // Gives the main address a known text, which the later order with the same text must match to be
  // skipped.
  ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"address", {{"shortAddress", "Nhà"}}}},
                          {StoreFilter::Eq("contactId", "c1")}));
  // The ward does not show in the text, because shortAddress wins, so the later address without a
  // ward counts as the same one and this first form is kept.
  const Json work = {{"shortAddress", "Công ty"}, {"ward", {{"wardName", "khác"}}}};
  emit("Create_Sell_Order", ship(work, 2));
  emit("Create_Sell_Order", ship({{"shortAddress", "Công ty"}}, 4));  // same text
  emit("Create_Sell_Order", ship({{"shortAddress", "Nhà"}}, 1));      // the main address
  // Statuses 3, 5 and 6 add nothing, although this text is new.
  for (int closed : {3, 5, 6}) emit("Create_Sell_Order", ship({{"shortAddress", "Chợ"}}, closed));
  EXPECT_EQ(contact("c1")["extraAddresses"], Json::array({work}));

  // The walk-in customer keeps none.
  add_contact("S");
  Json order = ship(work);
  order["order"]["contactId"] = "S";
  emit("Create_Sell_Order", order);
  EXPECT_EQ(contact("S")["extraAddresses"], Json::array());
}

}  // namespace
