// The sell-order listener on contact events: a merge moving the documents of
// one contact to another in its fixed order, and an edit of a name or phone
// rebuilding the search texts of the contact's orders; unknown names write
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "sell_listener_fixture.hpp"

using namespace mirel;
using mirel::test::SellListenerTest;

namespace {

class SellListenerContacts : public SellListenerTest {
 protected:
  // Contact C1 of shop S with a sale (two lines, one noted), a repair, a return
  // and an import order with its line; and a sale of C1 in another shop.
  void SetUp() override {
    SellListenerTest::SetUp();
    seed("SellOrders", {{"orderId", "sale"},
                        {"shopId", "S"},
                        {"contactId", "C1"},
                        {"kindOfOrder", 1},
                        {"orderCode", "HD1"},
                        {"optionOrderCode", "DH-7"},
                        {"note", "Giao sớm"},
                        {"textSearch", "old"}});
    seed("SellLines",
         {{"orderLineId", "l1"}, {"orderId", "sale"}, {"shopId", "S"}, {"contactId", "C1"}, {"note", "Ly to"}});
    seed("SellLines", {{"orderLineId", "l2"}, {"orderId", "sale"}, {"shopId", "S"}, {"contactId", "C1"}});
    seed("SellOrders", {{"orderId", "repair"},
                        {"shopId", "S"},
                        {"contactId", "C1"},
                        {"kindOfOrder", 2},
                        {"orderCode", "SC1"},
                        {"note", "bỏ qua"},
                        {"metaInfo", {{"deviceName", "iPhone 12"}}}});
    seed("SellLines", {{"orderLineId", "l3"}, {"orderId", "repair"}, {"shopId", "S"}, {"note", "bỏ qua"}});
    seed("SellOrders",
         {{"orderId", "return"}, {"shopId", "S"}, {"contactId", "C1"}, {"kindOfOrder", -1}, {"orderCode", "TH1"}});
    seed("ImportOrders",
         {{"orderId", "import"}, {"shopId", "S"}, {"contactId", "C1"}, {"warehouseCode", "NH1"}, {"note", "Hàng Tết"}});
    seed("ImportLines", {{"lineId", "il1"}, {"orderId", "import"}, {"shopId", "S"}, {"contactId", "C1"}});
    seed("SellOrders", {{"orderId", "elsewhere"}, {"shopId", "T"}, {"contactId", "C1"}, {"textSearch", "old"}});
    seed("SellLines", {{"orderLineId", "l9"}, {"orderId", "elsewhere"}, {"shopId", "T"}, {"contactId", "C1"}});
  }

  std::string text_of(std::string_view table, const std::string& id) {
    return row(table, id).value("textSearch", std::string("<null>"));
  }
};

// The search texts of C1's orders in shop S once the contact reads as given.
const Json kContact = {{"contactId", "C1"},       {"shopId", "S"},         {"phone", "0901"},
                       {"extraPhones", {"0902"}}, {"contactCode", "KH01"}, {"fullName", "Nguyễn Văn Án"}};

TEST_F(SellListenerContacts, EditOfNameOrPhonesRebuildsEverySearchTextOfTheShop) {
  emit("Update_Customer", {{"customer",
                            {{"contactId", "C1"},
                             {"shopId", "S"},
                             {"phone", "0901"},
                             {"contactCode", "KH01"},
                             {"fullName", "Nguyễn Văn Án"}}},
                           {"body", {{"extraPhones", {"0902", 903, true, Json::object()}}}}});
  // The code, the second code, phone, extra phones, name; a sale's own note
  // then its lines' notes; a repair's device name only; never contactCode.
  EXPECT_EQ(text_of("SellOrders", "sale"), "hd1 dh-7 0901 0902 903 true nguyen van an giao som ly to");
  EXPECT_EQ(text_of("SellOrders", "repair"), "sc1 0901 0902 903 true nguyen van an iphone 12");
  EXPECT_EQ(text_of("SellOrders", "return"), "th1 0901 0902 903 true nguyen van an");
  EXPECT_EQ(text_of("ImportOrders", "import"), "nh1 hang tet 0901 0902 903 true nguyen van an");
  EXPECT_EQ(text_of("SellOrders", "elsewhere"), "old");
}

TEST_F(SellListenerContacts, EditsThatLeaveTheSearchTextsAloneWriteNothing) {
  const Json stored = kContact;
  const struct {
    const char* name;
    Json body;
  } cases[] = {
      {"address only", {{"address", "12 Lê Lợi"}, {"textNote", "VIP"}}},
      {"same phone", {{"phone", "0901"}}},
      {"same extra phones and name", {{"extraPhones", {"0902"}}, {"fullName", "Nguyễn Văn Án"}}},
      {"no body", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = snapshot();
    emit("Update_Customer", {{"customer", stored}, {"body", c.body}});
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(SellListenerContacts, MergeMovesTheShopsDocumentsAndRefreshesTheirSearchTexts) {
  emit("Merge_Contacts", {{"fromContact", {{"contactId", "C1"}}},
                          {"toContact", {{"contactId", "C2"}, {"shopId", "S"}, {"fullName", "Trần Bình"}}},
                          {"shopId", "S"}});
  for (const char* id : {"sale", "repair", "return"}) EXPECT_EQ(row("SellOrders", id)["contactId"], "C2") << id;
  for (const char* id : {"l1", "l2"}) EXPECT_EQ(row("SellLines", id)["contactId"], "C2") << id;
  EXPECT_EQ(row("ImportOrders", "import")["contactId"], "C2");
  EXPECT_EQ(row("ImportLines", "il1")["contactId"], "C2");
  // The moved import order is refreshed too: it moved before the refresh.
  EXPECT_EQ(text_of("ImportOrders", "import"), "nh1 hang tet tran binh");
  EXPECT_EQ(text_of("SellOrders", "sale"), "hd1 dh-7 tran binh giao som ly to");
  EXPECT_EQ(row("SellOrders", "elsewhere")["contactId"], "C1");
  EXPECT_EQ(row("SellLines", "l9")["contactId"], "C1");
  EXPECT_EQ(text_of("SellOrders", "elsewhere"), "old");
}

TEST_F(SellListenerContacts, MergeFromAContactWithoutIdMovesRowsOfTheEmptyId) {
  seed("SellOrders", {{"orderId", "walk-in"}, {"shopId", "S"}, {"contactId", ""}});
  emit("Merge_Contacts", {{"fromContact", "not an object"}, {"toContact", {{"contactId", "C2"}}}, {"shopId", "S"}});
  EXPECT_EQ(row("SellOrders", "walk-in")["contactId"], "C2");
  EXPECT_EQ(row("SellOrders", "sale")["contactId"], "C1");
}

// A line write that fails part way: called directly, the tables before it
// have moved and the one after it has not; through the bus nothing remains.
TEST_F(SellListenerContacts, MergeStopsAtTheFirstFailureAndTheBusRollsTheEventBack) {
  ASSERT_TRUE(
      conn.exec("CREATE TEMP TRIGGER refuse_lines BEFORE UPDATE ON SellLines "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const Json payload = {{"fromContact", {{"contactId", "C1"}}},
                        {"toContact", {{"contactId", "C2"}, {"shopId", "S"}, {"fullName", "Trần Bình"}}},
                        {"shopId", "S"}};
  const Json before = snapshot();
  emit("Merge_Contacts", payload);
  EXPECT_EQ(snapshot(), before);

  ASSERT_TRUE(conn.exec("SAVEPOINT direct"));
  EXPECT_FALSE(on_sell_order_event(conn, session, "Merge_Contacts", payload));
  EXPECT_EQ(row("ImportOrders", "import")["contactId"], "C2");
  EXPECT_EQ(row("SellOrders", "sale")["contactId"], "C2");
  EXPECT_EQ(text_of("SellOrders", "sale"), "hd1 dh-7 tran binh giao som ly to");
  EXPECT_EQ(row("SellLines", "l1")["contactId"], "C1");
  EXPECT_EQ(row("ImportLines", "il1")["contactId"], "C1");
  ASSERT_TRUE(conn.exec("ROLLBACK TO direct; RELEASE direct"));
}

TEST_F(SellListenerContacts, NamesOutsideTheTableWriteNothing) {
  const Json merge = {{"fromContact", {{"contactId", "C1"}}}, {"toContact", {{"contactId", "C2"}}}, {"shopId", "S"}};
  const Json before = snapshot();
  for (const char* name : {"Create_Sell_Order", "merge_contacts", "MERGE_CONTACTS", "Merge_Contacts "}) {
    emit(name, merge);
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
