// The SettingShops routes over HTTP: the tax settings and the tax data
// state, the message templates with their built-in defaults, and the
// shop-wide debt reminder with the rewrite of the customers that follow it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "modules/orders/order_codes.hpp"
#include "modules/shop_settings/share_templates.hpp"
#include "shop/setting_shop_record.hpp"
#include "shop/shop_record.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The seven fee groups of the set-up's row, each an empty list. The tests compare whole answers
// with this object and copy it as the base of an expected merge.
const TJson kDefaultTaxFee = {{"laborCost", TJson::array()},   {"electricityCost", TJson::array()},
                              {"waterCost", TJson::array()},   {"telecomCost", TJson::array()},
                              {"rentalCost", TJson::array()},  {"administrativeCost", TJson::array()},
                              {"otherCost", TJson::array()}};

// gtest builds a new fixture object for each test, so a row dropped or rewritten in one test does
// not reach the next through this member. The helpers open the server's database beside the HTTP
// calls, which lets a test tell what was stored from what was answered.
class SettingShop : public ::testing::Test {
 protected:
  ShopFixture shop;

  // The stored row (null when the shop has none), as the test reads it.
  TJson stored_row() {
    DbConn conn = open_server_db(*shop.server);
    auto row = select_row_by_pk(conn, "SettingShops", shop.session.shopId);
    // This checks that the query itself worked. A shop without a row is a successful query with an
    // empty result, and becomes null on the next line. The dump and parse turn the store's Json
    // into the TJson that the answers are compared as.
    EXPECT_TRUE(row);
    return row && *row ? TJson::parse((*row)->dump()) : TJson(nullptr);
  }
  // The ASSERT needs a void function and, on failure, leaves this helper while the calling test
  // runs on.
  void drop_row() {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(delete_rows(conn, "SettingShops", {StoreFilter::Eq("shopId", shop.session.shopId)}));
  }
  // Writes one column without going through a route, for values a test wants stored exactly as
  // given.
  void write_field(const char* field, const Json& value) {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(write_setting_shop_field(conn, shop.session.shopId, field, value));
  }
};

TEST_F(SettingShop, EveryRouteChecksTheSession) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"PUT", "/settingShop/configTaxFee"}, {"PUT", "/settingShop/configTaxBase"},
      {"GET", "/settingShop/taxConfig"},    {"GET", "/settingShop/taxDataStatus"},
      {"GET", "/settingShop/remindShare"},  {"PUT", "/settingShop/remindShare"},
      {"GET", "/settingShop/shopShare"},    {"PUT", "/settingShop/shopShare"},
      {"GET", "/settingShop/productShare"}, {"PUT", "/settingShop/productShare"},
      {"GET", "/settingShop/remindDebt"},   {"PUT", "/settingShop/remindDebt"}};
  // The requests go through the bare server, not through the fixture's own get and put that the
  // other tests use. The PUT bodies are empty objects, so the answer has to be the session refusal
  // and not a verdict on the body.
  for (const auto& [method, path] : routes) {
    TJson reply = method == "GET" ? shop.server->get(path) : shop.server->send(method, path, TJson::object());
    EXPECT_EQ(reply, TJson({{"error", "not auth"}})) << method << " " << path;
  }
}

TEST_F(SettingShop, TaxSettingsMergeKeyByKeyAndAnswerTheSentValue) {
  // The set-up's row: defaults, tax data built.
  EXPECT_EQ(shop.get("/settingShop/taxConfig"),
            TJson({{"error", nullptr}, {"configTax", TJson::object()}, {"configFee", kDefaultTaxFee}}));
  EXPECT_EQ(shop.get("/settingShop/taxDataStatus"), TJson({{"error", nullptr}, {"taxDataStatus", "completed"}}));

  // One group that the defaults already have and one key they lack, with null as its value, so the
  // merge has to replace, add and keep a null in a single write.
  const TJson labor = {{"laborCost", {{{"name", "Lương"}, {"amount", 5}}}}, {"extra", nullptr}};
  // The answer repeats the part that was sent. The merged object shows up in the stored row, which
  // is why both are checked.
  EXPECT_EQ(shop.put("/settingShop/configTaxFee", {{"configTaxFee", labor}}),
            TJson({{"error", nullptr}, {"configFee", labor}}));
  // The expected merge: laborCost is replaced as a whole, extra is added with its null, and the
  // other six groups keep their empty lists.
  TJson fee = kDefaultTaxFee;
  fee["laborCost"] = labor["laborCost"];
  fee["extra"] = nullptr;
  EXPECT_EQ(stored_row()["configTaxFee"], fee);
  // The stored object keeps its key order through the merge. Sorted by name, administrativeCost
  // would stand first.
  EXPECT_EQ(keys_of(stored_row()["configTaxFee"]).front(), "laborCost");

  // A list, a number or no key: written back as stored, the sent value answered.
  for (const TJson& body : {TJson{{"configTaxFee", {1, 2}}}, TJson{{"configTaxFee", 3}}, TJson::object()}) {
    TJson reply = shop.put("/settingShop/configTaxFee", body);
    // For the body without the key, value() falls back to TJson(), so the expected configFee is
    // null although the stored fees are still there.
    EXPECT_EQ(reply, TJson({{"error", nullptr}, {"configFee", body.value("configTaxFee", TJson())}})) << body;
    EXPECT_EQ(stored_row()["configTaxFee"], fee) << body;
  }
  EXPECT_EQ(shop.put("/settingShop/configTaxBase", {{"configTaxBase", {{"method", 2}}}}),
            TJson({{"error", nullptr}, {"configTax", {{"method", 2}}}}));
  EXPECT_EQ(shop.get("/settingShop/taxConfig")["configTax"], TJson({{"method", 2}}));
}

TEST_F(SettingShop, AShopWithoutARowReadsNullAndItsFirstWriteMakesIt) {
  drop_row();
  EXPECT_EQ(shop.get("/settingShop/taxConfig"),
            TJson({{"error", nullptr}, {"configTax", nullptr}, {"configFee", nullptr}}));
  EXPECT_EQ(shop.get("/settingShop/taxDataStatus"), TJson({{"error", nullptr}, {"taxDataStatus", nullptr}}));
  // The two reads above answered null without making a row. The row appears with the write that
  // follows.
  EXPECT_TRUE(stored_row().is_null());

  ASSERT_TRUE(ok(shop.put("/settingShop/configTaxFee", {{"configTaxFee", {{"laborCost", {1}}}}})));
  TJson row = stored_row();
  EXPECT_EQ(row["configTaxFee"], TJson({{"laborCost", {1}}}));  // the merge starts from {}
  // The new row starts with an empty tax base and no tax data status, unlike the set-up's row,
  // whose status was completed.
  EXPECT_EQ(row["configTaxBase"], TJson::object());
  EXPECT_TRUE(row["taxDataStatus"].is_null());
  EXPECT_EQ(row["accountingMode"], 0);

  // A stored "" reads as null.
  write_field("taxDataStatus", "");
  EXPECT_EQ(shop.get("/settingShop/taxDataStatus")["taxDataStatus"], nullptr);
}

// A row can also come into being when an order code is generated. The settings routes must then
// work on that row and leave its counters as they were.
TEST_F(SettingShop, ARowMadeByAnOrderCodeTakesTheSettingsWrites) {
  drop_row();
  {
    // The inner block ends the connection's life before the HTTP requests below are sent.
    DbConn conn = open_server_db(*shop.server);
    auto shop_row = get_shop_or_not_exist(conn, shop.session.shopId);
    ASSERT_TRUE(shop_row);
    ASSERT_TRUE(generate_order_code(conn, *shop_row, 1));
  }
  // Taken before the settings write, so that the comparison at the end shows whether remindDebt
  // touched the counters.
  const TJson counters = stored_row()["orderCounters"];
  ASSERT_TRUE(counters.is_object());
  // A row made this way answers the full default fees. A row made by the first configTaxFee write
  // holds just the keys that were sent.
  EXPECT_EQ(shop.get("/settingShop/taxConfig"),
            TJson({{"error", nullptr}, {"configTax", TJson::object()}, {"configFee", kDefaultTaxFee}}));
  EXPECT_EQ(shop.get("/settingShop/taxDataStatus")["taxDataStatus"], nullptr);
  ASSERT_TRUE(ok(shop.put("/settingShop/remindDebt", {{"enabled", true}, {"afterDays", 3}})));
  TJson row = stored_row();
  EXPECT_EQ(row["orderCounters"], counters);
  EXPECT_EQ(row["configRemindDebt"], TJson({{"enabled", true}, {"afterDays", 3}}));
}

// The character counts of the Part's default templates, in order.
TEST(ShareTemplateDefaults, HoldTheListedNamesAndLengths) {
  // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "Tiêu" has
  // five bytes, T i C3 AA u: AA & C0 is 80 and is skipped, C3 & C0 is C0 and is counted, which
  // gives 4.
  auto code_points = [](const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  };
  struct Case {
    Json list;
    std::vector<std::pair<std::string, std::size_t>> entries;
  };
  const std::vector<Case> cases = {
      {default_remind_share_templates(), {{"Tiêu chuẩn", 196}}},
      {default_shop_share_templates(), {{"Tiêu chuẩn", 202}, {"Hàng mới về", 232}}},
      {default_product_share_templates(), {{"Bán chạy", 434}, {"Tiêu chuẩn", 205}, {"Hàng mới về", 272}}}};
  for (const Case& c : cases) {
    // An ASSERT, because the loop below indexes the list by the expected entries and must not run
    // past a shorter one.
    ASSERT_EQ(c.list.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const Json& entry = c.list[i];
      // An entry holds exactly these two keys, name before content.
      EXPECT_EQ(std::vector<std::string>({"name", "content"}), keys_of(TJson::parse(entry.dump())));
      EXPECT_EQ(entry["name"], c.entries[i].first);
      const std::string content = entry["content"].get<std::string>();
      EXPECT_EQ(code_points(content), c.entries[i].second) << c.entries[i].first;
      EXPECT_NE(content.back(), '\n');
    }
  }
  // The best-seller text is the first entry of the product list. Its opening line is compared to
  // the character, with the double space after the placeholder and the space before the line
  // break, so tidying the template's whitespace fails here.
  const std::string hot = default_product_share_templates()[0]["content"].get<std::string>();
  EXPECT_EQ(hot.substr(0, hot.find('\n')), "Em không nghĩ {ten-san-pham}  nhà em HOT dữ vậy luôn cả nhà ơi! ");
  // Three line breaks in a row: two blank lines stand before the hashtag placeholder.
  EXPECT_NE(hot.find("\n\n\n{hashtag-san-pham}"), std::string::npos);
}

TEST_F(SettingShop, TemplatesAnswerTheDefaultsUntilSavedAndRefuseOtherShapes) {
  EXPECT_EQ(shop.get("/settingShop/shopShare"),
            TJson({{"error", nullptr}, {"shopShare", TJson::parse(default_shop_share_templates().dump())}}));
  // Answering the defaults does not save them; the column stays null.
  EXPECT_TRUE(stored_row()["shopShare"].is_null());

  // A saved empty list counts as saved. It is answered as it is, while a null column brings the
  // defaults back.
  ASSERT_EQ(shop.put("/settingShop/shopShare", {{"shopShare", TJson::array()}}), TJson({{"error", nullptr}}));
  EXPECT_EQ(shop.get("/settingShop/shopShare")["shopShare"], TJson::array());

  // Accepted shapes: content alone, an entry with no key at all, and both keys. Neither name nor
  // content is required.
  const TJson saved = {{{"content", "chỉ nội dung"}}, TJson::object(), {{"name", "A"}, {"content", "{x}"}}};
  ASSERT_TRUE(ok(shop.put("/settingShop/remindShare", {{"remindShare", saved}})));
  EXPECT_EQ(shop.get("/settingShop/remindShare")["remindShare"], saved);

  // Refused in turn: an unknown key beside name, a name that is not text, an entry that is not an
  // object, an object where the list belongs, and a null content. The braces matter: three open a
  // list of one object, two make the object itself, as in the fourth body.
  const std::vector<TJson> refused = {TJson{{"remindShare", {{{"name", "A"}, {"note", "x"}}}}},
                                      TJson{{"remindShare", {{{"name", 5}}}}},
                                      TJson{{"remindShare", {"text"}}},
                                      TJson{{"remindShare", {{"name", "A"}}}},
                                      TJson{{"remindShare", {{{"content", nullptr}}}}}};
  for (const TJson& body : refused) {
    EXPECT_EQ(shop.put("/settingShop/remindShare", body), refusal(kInvalidDataMessage)) << body;
    // One bad entry refuses the whole body, and the list saved before stays in place.
    EXPECT_EQ(stored_row()["remindShare"], saved) << body;
  }

  // No key clears the list: the defaults come back.
  ASSERT_TRUE(ok(shop.put("/settingShop/remindShare", TJson::object())));
  EXPECT_TRUE(stored_row()["remindShare"].is_null());
  // The one built-in reminder template, where the saved list had three entries.
  EXPECT_EQ(shop.get("/settingShop/remindShare")["remindShare"].size(), 1u);
  const TJson product = shop.get("/settingShop/productShare")["productShare"];
  EXPECT_EQ(product[0]["name"], "Bán chạy");
  EXPECT_EQ(product[2]["name"], "Hàng mới về");

  drop_row();
  ASSERT_TRUE(ok(shop.put("/settingShop/productShare", {{"productShare", saved}})));
  TJson row = stored_row();
  EXPECT_EQ(row["productShare"], saved);
  EXPECT_TRUE(row["shopShare"].is_null());
  // A row first made by a template write carries the full default fees, and the template lists
  // that were not sent stay null.
  EXPECT_EQ(row["configTaxFee"], kDefaultTaxFee);
}

TEST_F(SettingShop, RemindDebtBodiesAreCheckedBeforeAnythingIsWritten) {
  EXPECT_EQ(shop.get("/settingShop/remindDebt"),
            TJson({{"error", nullptr}, {"configRemindDebt", {{"enabled", false}, {"afterDays", 0}}}}));
  // For an accepted body, stored is both the configRemindDebt answered and the one found in the
  // row.
  struct Case {
    TJson body;
    TJson stored;  // null: refused
  };
  // With the reminder on, afterDays is a whole number from 1 to 3650: 0, 3651 and 2.5 are refused,
  // 3650 passes. Number text passes too and is stored as sent, spaces included. With the reminder
  // off, a valid count such as 45 is stored as 0 and a missing one is allowed, yet -1 is still
  // refused. The enabled flag must be a boolean, not the text "true".
  const std::vector<Case> cases = {
      {{{"enabled", true}, {"afterDays", 0}}, nullptr},
      {{{"enabled", true}, {"afterDays", 3651}}, nullptr},
      {{{"enabled", true}, {"afterDays", 2.5}}, nullptr},
      {{{"enabled", true}, {"afterDays", "abc"}}, nullptr},
      {{{"enabled", true}}, nullptr},
      {{{"enabled", "true"}, {"afterDays", 3}}, nullptr},
      {{{"enabled", false}, {"afterDays", -1}}, nullptr},
      {TJson::array(), nullptr},
      {{{"enabled", true}, {"afterDays", 3650}}, {{"enabled", true}, {"afterDays", 3650}}},
      {{{"enabled", true}, {"afterDays", " 30 "}}, {{"enabled", true}, {"afterDays", " 30 "}}},
      {{{"enabled", false}, {"afterDays", 45}}, {{"enabled", false}, {"afterDays", 0}}},
      {{{"enabled", false}}, {{"enabled", false}, {"afterDays", 0}}},
  };
  // The value the column should hold at this point. A refused body leaves it alone, so the check
  // after each case also catches a write made before the refusal.
  TJson last = stored_row()["configRemindDebt"];
  for (const Case& c : cases) {
    TJson reply = shop.put("/settingShop/remindDebt", c.body);
    if (c.stored.is_null()) {
      EXPECT_EQ(reply, refusal(kInvalidDataMessage)) << c.body;
    } else {
      EXPECT_EQ(reply, TJson({{"error", nullptr}, {"configRemindDebt", c.stored}})) << c.body;
      last = c.stored;
    }
    EXPECT_EQ(stored_row()["configRemindDebt"], last) << c.body;
  }
  ASSERT_TRUE(ok(shop.put("/settingShop/remindDebt", {{"enabled", true}, {"afterDays", "30"}})));
  // The text "30" reads back as the number 30: the GET route converts what the PUT stored.
  EXPECT_EQ(shop.get("/settingShop/remindDebt")["configRemindDebt"], TJson({{"enabled", true}, {"afterDays", 30}}));
}

TEST_F(SettingShop, RemindDebtMovesOnlyTheCustomersThatFollowTheShop) {
  const std::string& id = shop.session.shopId;
  // Builds a customer row from three fixed columns and then lays the given fields over them, so a
  // field of the same name would win.
  auto contact = [&](const char* contact_id, Json fields) {
    Json row = {{"contactId", contact_id}, {"shopId", id}, {"fullName", contact_id}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return row;
  };
  const char* paid = "2025-01-01T10:00:00.000Z";
  {
    DbConn conn = open_server_db(*shop.server);
    // The rows differ in what decides whether a customer follows the shop. Null days follow it,
    // and so do 0 days without a reminder time. Zero days with a time already set, or 7 days,
    // count as the customer's own setting. A supplier and an inactive contact are passed over even
    // with null days.
    for (const Json& row :
         {contact("follows", {{"remindDebtAfterDays", nullptr}, {"lastTimePayBook", paid}}),
          contact("zero", {{"remindDebtAfterDays", 0}, {"lastTimePayBook", paid}}),
          contact("zero-set", {{"remindDebtAfterDays", 0}, {"remindTimeDebt", "2030-01-01T00:00:00.000Z"}}),
          contact("own", {{"remindDebtAfterDays", 7}, {"remindTimeDebt", "2025-01-08T10:00:00.000Z"}}),
          contact("never-paid", {{"remindDebtAfterDays", nullptr}, {"remindTimeDebt", "2031-01-01T00:00:00.000Z"}}),
          contact("supplier", {{"remindDebtAfterDays", nullptr}, {"isCustomer", false}, {"lastTimePayBook", paid}}),
          contact("gone", {{"remindDebtAfterDays", nullptr}, {"active", false}, {"lastTimePayBook", paid}})})
      ASSERT_TRUE(insert_row(conn, "Contacts", row));
  }
  // Reads each contact's own day count and reminder time, keyed by contact id, so that the states
  // before and after a write can be compared pair by pair.
  auto reminders = [&]() {
    DbConn conn = open_server_db(*shop.server);
    std::map<std::string, std::pair<TJson, TJson>> out;
    auto rows = select_rows(conn, "Contacts", StoreQuery{.filters = {StoreFilter::Eq("shopId", id)}});
    for (const Json& r : *rows)
      out[r["contactId"].get<std::string>()] = {TJson::parse(r["remindDebtAfterDays"].dump()),
                                                TJson::parse(r["remindTimeDebt"].dump())};
    return out;
  };
  auto before = reminders();
  ASSERT_TRUE(ok(shop.put("/settingShop/remindDebt", {{"enabled", true}, {"afterDays", 30}})));
  auto on = reminders();
  // The last payment plus the shop's 30 days: 1 January plus 30 days is 31 January, at the same
  // time of day.
  const TJson moved = "2025-01-31T10:00:00.000Z";
  EXPECT_EQ(on["follows"], std::make_pair(TJson(nullptr), moved));
  // The 0 is rewritten to null as well, so from here on this customer is stored the same way as
  // one that follows the shop.
  EXPECT_EQ(on["zero"], std::make_pair(TJson(nullptr), moved));
  // Without a last payment there is no day to count from, so the old 2031 time is cleared.
  EXPECT_EQ(on["never-paid"], std::make_pair(TJson(nullptr), TJson(nullptr)));
  for (const char* kept : {"zero-set", "own", "supplier", "gone"}) EXPECT_EQ(on[kept], before[kept]) << kept;

  ASSERT_TRUE(ok(shop.put("/settingShop/remindDebt", {{"enabled", false}})));
  auto off = reminders();
  // Switching the reminder off clears the times of the followers. Their day counts stay null, so
  // they still follow the shop.
  EXPECT_EQ(off["follows"], std::make_pair(TJson(nullptr), TJson(nullptr)));
  EXPECT_EQ(off["zero"], std::make_pair(TJson(nullptr), TJson(nullptr)));
  for (const char* kept : {"zero-set", "own", "supplier", "gone"}) EXPECT_EQ(off[kept], before[kept]) << kept;
}

}  // namespace
