// The shop's classify lists through /shop/classifies/*: body checks, the
// shape of new entries in each of the eleven lists, the cap, duplicate
// labels, built-in entries, money sources with their balances and shift
// lines, the removal events, and the extra income and fee ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "modules/shop_settings/classify_lists.hpp"
#include "shop/shop_record.hpp"
#include "db_fixture.hpp"
#include "store/app_state.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Id of the cash source that a new shop already has; the tests find it under the label "Tiền mặt"
// without creating it first.
constexpr const char* kCashId = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
constexpr const char* kCannotRemoveMoney =
    "Không thể xóa nguồn tiền khi đang tồn tại giao dịch thu chi của nguồn tiền đó!";

// Returns a pointer into the list it is given, so that list must outlive every use of the pointer.
// Ids compare with their JSON type: the number 7 does not match the text "7". An entry without an
// id is skipped, and no match gives nullptr.
const TJson* find_entry(const TJson& list, const TJson& id) {
  for (const auto& e : list)
    if (e.contains("id") && e["id"] == id) return &e;
  return nullptr;
}

class ClassifyLists : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so entries, shifts and balances made by
  // one test are not left in this member for the next.
  ShopFixture shop;

  // Reads the shop again through its own route, so a check against it sees what was stored and not
  // just what the reply to a change claimed.
  TJson active_shop() { return shop.get("/shop/active")["shop"]; }
  TJson create(const TJson& body) { return shop.post("/shop/classifies/create", body); }
  TJson update(const TJson& body) { return shop.put("/shop/classifies/update", body); }
  TJson remove(const TJson& body) { return shop.del("/shop/classifies/delete", body); }
  // Balances keyed by money source id. They are kept apart from the typesOfMoney list, so an entry
  // and its balance have to be checked separately.
  TJson balances() { return shop.get("/shop/mapSourceMoney")["mapSourceMoney"]; }

  // The ShiftLines rows of one money source as (action, amount) pairs.
  std::vector<std::pair<std::string, double>> shift_lines(const std::string& source) {
    DbConn conn = open_server_db(*shop.server);
    auto rows = select_rows(conn, "ShiftLines", StoreQuery{.filters = {StoreFilter::Eq("typeOfMoneyId", source)}});
    // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and cannot stand
    // in a function that returns one. The test therefore carries on after a failed read, and the
    // check on rows below keeps it from dereferencing an error; the result is then an empty
    // vector.
    EXPECT_TRUE(rows) << rows.error().text();
    std::vector<std::pair<std::string, double>> out;
    if (rows)
      for (const auto& r : *rows) out.emplace_back(r["action"].get<std::string>(), r["amount"].get<double>());
    // The query asks for no order, so the pairs are sorted to make the comparison stable.
    // "Assign_Money" therefore comes before "Create_Money" even when the source was created first.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Writes the shop row directly, past the classify routes, which lets a test set up states that
  // those routes would take many calls to reach or would not produce. A failing ASSERT here ends
  // only this helper; the calling test runs on.
  void write_shop(const Json& changes) {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_shop_row(conn, shop.session.shopId, changes));
  }
  void insert(const char* table, const Json& row) {
    DbConn conn = open_server_db(*shop.server);
    auto r = insert_row(conn, table, row);
    ASSERT_TRUE(r) << r.error().text();
  }
};

TEST_F(ClassifyLists, RefusesMalformedBodiesWithValidate) {
  // One character over the accepted length: the last check of this test passes with 100 of the
  // same letter.
  const std::string label101 = repeat("ệ", 101);
  struct Case {
    const char* method;
    const char* path;
    TJson body;
  };
  // Apart from the first body, which is no object at all, each one differs from an acceptable body
  // in a single point, so a case that stops being refused names the check that was lost. Null
  // counts as a wrong value for color and amount, although both keys may be left out. The id "a"
  // matches no entry, yet the answer is still the one for a malformed body.
  const std::vector<Case> cases = {
      {"POST", "/shop/classifies/create", TJson::array()},
      {"POST", "/shop/classifies/create", {{"name", "feeClassifies"}}},
      {"POST", "/shop/classifies/create", {{"name", "feeClassifies"}, {"label", 5}}},
      {"POST", "/shop/classifies/create", {{"name", "feeClassifies"}, {"label", label101}}},
      {"POST", "/shop/classifies/create", {{"name", repeat("a", 51)}, {"label", "x"}}},
      {"POST", "/shop/classifies/create", {{"name", "productLabels"}, {"label", "x"}, {"color", repeat("c", 21)}}},
      {"POST", "/shop/classifies/create", {{"name", "productLabels"}, {"label", "x"}, {"color", nullptr}}},
      {"POST", "/shop/classifies/create", {{"name", "typesOfMoney"}, {"label", "x"}, {"amount", nullptr}}},
      {"POST", "/shop/classifies/create", {{"name", "typesOfMoney"}, {"label", "x"}, {"amount", "mười"}}},
      {"PUT", "/shop/classifies/update", {{"name", "feeClassifies"}, {"label", "x"}}},
      {"PUT", "/shop/classifies/update", {{"id", true}, {"name", "feeClassifies"}, {"label", "x"}}},
      {"PUT", "/shop/classifies/update", {{"id", "a"}, {"name", "productLabels"}, {"label", "x"}, {"color", nullptr}}},
      {"PUT", "/shop/classifies/update", {{"id", "a"}, {"name", "typesOfMoney"}, {"label", "x"}, {"amount", "x"}}},
      {"DELETE", "/shop/classifies/delete", {{"id", nullptr}, {"name", "feeClassifies"}}},
      {"DELETE", "/shop/classifies/delete", {{"id", "a"}, {"name", 3}}},
      {"PUT", "/shop/updateExtraClassifiesIncomeFee", {{"type", "income"}, {"activeIds", TJson::array()}}},
      {"PUT", "/shop/updateExtraClassifiesIncomeFee", {{"type", "FEE"}, {"activeIds", TJson::array({"a", 1})}}},
      {"PUT", "/shop/updateExtraClassifiesIncomeFee", {{"type", "FEE"}, {"activeIds", "a"}}},
  };
  for (const auto& c : cases) {
    // Sent with a valid token, so the refusal can only come from the body.
    TJson reply = shop.server->send(c.method, c.path, c.body, shop.token());
    EXPECT_EQ(ms_of(reply), kInvalidDataMessage) << c.method << " " << c.path << " " << c.body.dump();
  }
  // The session is checked before the body.
  EXPECT_EQ(shop.server->post("/shop/classifies/create", TJson::array()), TJson({{"error", "not auth"}}));
  // Lengths count characters: 100 three-byte letters pass.
  EXPECT_TRUE(ok(create({{"name", "feeClassifies"}, {"label", repeat("ệ", 100)}})));
}

TEST_F(ClassifyLists, EachListKeepsItsOwnEntryShape) {
  // The loop runs over the module's own list of names. A newly added list is therefore tested at
  // once and, unless it gets a branch below, is expected to have a text id and just the keys id
  // and label.
  for (auto name : kClassifyListNames) {
    SCOPED_TRACE(std::string(name));
    const std::string label = "Mục " + std::string(name);
    // Color and amount go to every list on purpose. The key checks below then show that a list
    // drops what it does not use: feeClassifies, for one, must come back with id and label only.
    TJson reply = create({{"name", name}, {"label", label}, {"color", "#00ff00"}, {"amount", 5}});
    ASSERT_TRUE(ok(reply)) << reply.dump();
    // A new entry is expected at the end of the returned list; the other tests rely on this too
    // when they pick up a new id with back().
    const TJson entry = reply["classifies"].back();
    // Collected in iteration order and compared as a vector, so the order of the keys is checked
    // as well as their presence.
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());

    if (name == "groupContacts") {
      // Contact groups are the one list with numeric ids. The type is asserted first because
      // reading a text id as an integer would throw. The range is the same one that
      // random_group_contact_id is held to at the end of these tests.
      ASSERT_TRUE(entry["id"].is_number_integer());
      EXPECT_GE(entry["id"].get<std::int64_t>(), 2);
      EXPECT_LE(entry["id"].get<std::int64_t>(), 1'000'000'001);
    } else {
      ASSERT_TRUE(entry["id"].is_string());
      EXPECT_EQ(entry["id"].get<std::string>().size(), 36u);
    }
    EXPECT_EQ(entry["label"], label);
    if (name == "productLabels" || name == "contactLabels" || name == "orderLabels" || name == "importLabels")
      EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "color"}));
    else if (name == "productCategories")
      EXPECT_EQ(entry, TJson({{"id", entry["id"]}, {"label", label}, {"count", 0}}));
    else
      EXPECT_EQ(keys, (std::vector<std::string>{"id", "label"}));

    // Only a money source opens a balance, stored under the new entry's id with the amount sent,
    // here 5. For the other lists the same amount must leave no trace in the reply.
    if (name == "typesOfMoney") {
      ASSERT_TRUE(reply.contains("mapSourceMoney"));
      EXPECT_EQ(reply["mapSourceMoney"][entry["id"].get<std::string>()], 5);
    } else {
      EXPECT_FALSE(reply.contains("mapSourceMoney"));
    }

    // Copied into a local because find_entry returns a pointer into it that is still used two
    // lines further on.
    const TJson list = active_shop()[std::string(name)];
    const TJson* stored = find_entry(list, entry["id"]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ((*stored)["label"], label);
  }
}

TEST_F(ClassifyLists, CapDuplicatesAndBuiltInEntries) {
  // 199 entries are written in one step, so the first create makes the 200th and passes, and the
  // second would make the 201st and is refused.
  TJson full = TJson::array();
  for (int i = 0; i < 199; ++i) full.push_back({{"id", "l" + std::to_string(i)}, {"label", "Nhãn " + std::to_string(i)}});
  write_shop({{"orderLabels", full}});
  TJson reply = create({{"name", "orderLabels"}, {"label", "Nhãn cuối"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["classifies"].size(), 200u);
  EXPECT_EQ(ms_of(create({{"name", "orderLabels"}, {"label", "Nhãn thừa"}})), "Tối đa 200 mục");
  // Changing and removing are not capped.
  EXPECT_TRUE(ok(update({{"id", "l0"}, {"name", "orderLabels"}, {"label", "Đổi"}})));
  // The list is full when this runs, so one removal takes it from 200 to 199.
  EXPECT_EQ(remove({{"id", "l1"}, {"name", "orderLabels"}})["classifies"].size(), 199u);

  // Labels compare without letter case (Vietnamese letters included), but
  // blanks count.
  EXPECT_EQ(ms_of(create({{"name", "typesOfMoney"}, {"label", "TIỀN MẶT"}})), "Danh mục bị trùng tên");
  TJson spaced = create({{"name", "typesOfMoney"}, {"label", " Tiền mặt"}});
  ASSERT_TRUE(ok(spaced)) << spaced.dump();
  // Renaming onto an existing label is allowed.
  TJson renamed = update({{"id", spaced["classifies"].back()["id"]}, {"name", "typesOfMoney"}, {"label", "Ngân hàng"}});
  EXPECT_TRUE(ok(renamed)) << renamed.dump();

  // A built-in entry keeps its label and cannot be removed; both answer success.
  TJson kept = update({{"id", kCashId}, {"name", "typesOfMoney"}, {"label", "Két sắt"}});
  ASSERT_TRUE(ok(kept)) << kept.dump();
  // Since the reply reports success either way, only the label in the returned list shows that the
  // rename was ignored.
  EXPECT_EQ((*find_entry(kept["classifies"], kCashId))["label"], "Tiền mặt");
  TJson still = remove({{"id", kCashId}, {"name", "typesOfMoney"}});
  ASSERT_TRUE(ok(still)) << still.dump();
  EXPECT_NE(find_entry(still["classifies"], kCashId), nullptr);
  EXPECT_TRUE(balances().contains(kCashId));
}

TEST_F(ClassifyLists, MoneySourceOpensAssignsAndStaysWhileAccountedFor) {
  // The open shift has to exist before the source is created, because creating and assigning money
  // write shift lines only while a shift is open. Without this row the comparison of lines further
  // down would find none.
  insert("Shifts", {{"shopId", shop.session.shopId}, {"employeeId", shop.session.ownerId}, {"isClosed", false}});

  // An opening amount sent as text is kept as a number.
  TJson created = create({{"name", "typesOfMoney"}, {"label", "Ví"}, {"amount", " 1500 "}});
  ASSERT_TRUE(ok(created)) << created.dump();
  const std::string wallet = created["classifies"].back()["id"];
  EXPECT_EQ(created["mapSourceMoney"][wallet], 1500);
  EXPECT_TRUE(balances()[wallet].is_number());
  EXPECT_EQ(balances()[wallet], 1500);

  // ...so it can be given a new amount; the shift records the difference.
  TJson assigned = update({{"id", wallet}, {"name", "typesOfMoney"}, {"label", "Ví"}, {"amount", 0}});
  ASSERT_TRUE(ok(assigned)) << assigned.dump();
  EXPECT_EQ(assigned["mapSourceMoney"][wallet], 0);
  EXPECT_EQ(balances()[wallet], 0);
  // A negative or null amount changes nothing.
  EXPECT_TRUE(ok(update({{"id", wallet}, {"name", "typesOfMoney"}, {"label", "Ví"}, {"amount", -1}})));
  EXPECT_TRUE(ok(update({{"id", wallet}, {"name", "typesOfMoney"}, {"label", "Ví"}, {"amount", nullptr}})));
  EXPECT_EQ(balances()[wallet], 0);
  using Lines = std::vector<std::pair<std::string, double>>;
  // Each line holds the change and not the new balance: opening at 1500 gives +1500, and going
  // from 1500 to 0 gives 0 - 1500 = -1500. The updates with -1 and null must add no line, so there
  // are exactly two.
  EXPECT_EQ(shift_lines(wallet), (Lines{{"Assign_Money", -1500}, {"Create_Money", 1500}}));

  // Empty now, but the shift's lines still name it.
  EXPECT_EQ(ms_of(remove({{"id", wallet}, {"name", "typesOfMoney"}})), kCannotRemoveMoney);

  // Without a shift: refused while it holds money, removed once it is empty.
  {
    DbConn conn = open_server_db(*shop.server);
    // The shift is closed by writing its row. From here on a new source gets no shift line, which
    // leaves its balance as the only thing that can hold it back.
    ASSERT_TRUE(update_rows(conn, "Shifts", Json{{"isClosed", true}}, {StoreFilter::Eq("shopId", shop.session.shopId)}));
  }
  TJson safe = create({{"name", "typesOfMoney"}, {"label", "Két"}, {"amount", 500}});
  ASSERT_TRUE(ok(safe)) << safe.dump();
  const std::string safe_id = safe["classifies"].back()["id"];
  EXPECT_TRUE(shift_lines(safe_id).empty());
  EXPECT_EQ(ms_of(remove({{"id", safe_id}, {"name", "typesOfMoney"}})), kCannotRemoveMoney);
  // A refused removal must leave the balance in place along with the entry.
  EXPECT_TRUE(balances().contains(safe_id));
  // The text "0" counts as the amount 0 and empties the source from 500, which is what lets the
  // next removal through.
  EXPECT_TRUE(ok(update({{"id", safe_id}, {"name", "typesOfMoney"}, {"label", "Két"}, {"amount", "0"}})));
  TJson removed = remove({{"id", safe_id}, {"name", "typesOfMoney"}});
  ASSERT_TRUE(ok(removed)) << removed.dump();
  EXPECT_EQ(find_entry(removed["classifies"], safe_id), nullptr);
  // Removal has to clear three places: the returned list, the balance map and the stored shop. A
  // balance left behind would belong to no entry.
  EXPECT_FALSE(balances().contains(safe_id));
  EXPECT_EQ(find_entry(active_shop()["typesOfMoney"], safe_id), nullptr);

  // A cash-book entry keeps an empty source.
  TJson card = create({{"name", "typesOfMoney"}, {"label", "Thẻ"}});
  const std::string card_id = card["classifies"].back()["id"];
  // With no amount sent the source still gets a stored balance of 0, which is what sets it apart
  // from the "legacy" source below.
  EXPECT_EQ(card["mapSourceMoney"][card_id], 0);
  // The row's amount is 0, the balance is 0 and no shift is open, so the mere existence of the
  // cash-book row must cause the refusal.
  insert("CashBooks", {{"shopId", shop.session.shopId}, {"typeOfMoneyId", card_id}, {"amount", 0}});
  EXPECT_EQ(ms_of(remove({{"id", card_id}, {"name", "typesOfMoney"}})), kCannotRemoveMoney);

  // A source without a stored balance cannot be given an amount, and the
  // whole change (label included) is refused.
  TJson money = active_shop()["typesOfMoney"];
  // Only the list gains this entry, not the balance map. The stored list is read first and
  // extended, so the write keeps the existing sources.
  money.push_back({{"id", "legacy"}, {"label", "Cũ"}});
  write_shop({{"typesOfMoney", money}});
  EXPECT_EQ(ms_of(update({{"id", "legacy"}, {"name", "typesOfMoney"}, {"label", "Mới"}, {"amount", 100}})),
            "Nguồn tiền hoặc số tiền không hợp lệ.");
  // The list is a temporary here; it lives until the end of the full expression, so the pointer
  // from find_entry is still valid when the label is read.
  EXPECT_EQ((*find_entry(active_shop()["typesOfMoney"], "legacy"))["label"], "Cũ");
}

TEST_F(ClassifyLists, LabelsContactGroupsAndOtherNames) {
  TJson label = create({{"name", "productLabels"}, {"label", "Hot"}, {"color", "#f00"}});
  const TJson label_id = label["classifies"].back()["id"];
  TJson changed = update({{"id", label_id}, {"name", "productLabels"}, {"label", "Bán chạy"}});
  ASSERT_TRUE(ok(changed)) << changed.dump();
  // An update without a color resets it: "#f00" becomes null and is not carried over. A caller
  // that changes only the label must send the color again to keep it.
  EXPECT_EQ(*find_entry(changed["classifies"], label_id), TJson({{"id", label_id}, {"label", "Bán chạy"}, {"color", nullptr}}));

  // A contact group is found by its number, also when written as text.
  for (bool as_text : {false, true}) {
    TJson group = create({{"name", "groupContacts"}, {"label", as_text ? "Nhóm chữ" : "Nhóm số"}});
    const TJson id = group["classifies"].back()["id"];
    // The second round sends the id as text with a blank on each side, so both trimming and
    // conversion to a number are needed to find the group.
    TJson sent = as_text ? TJson(" " + std::to_string(id.get<std::int64_t>()) + " ") : id;
    TJson gone = remove({{"id", sent}, {"name", "groupContacts"}});
    ASSERT_TRUE(ok(gone)) << gone.dump();
    EXPECT_EQ(find_entry(gone["classifies"], id), nullptr);
  }

  // A name outside the eleven lists stores nothing.
  TJson other = create({{"name", "otherList"}, {"label", "x"}});
  ASSERT_TRUE(ok(other)) << other.dump();
  // The reply shows the would-be entry as if the list now held it, so success here does not mean
  // that anything was saved. The stored shop is checked next for that reason.
  EXPECT_EQ(other["classifies"].size(), 1u);
  EXPECT_FALSE(active_shop().contains("otherList"));
  EXPECT_EQ(update({{"id", "x"}, {"name", "otherList"}, {"label", "y"}})["classifies"], TJson::array());
  EXPECT_EQ(remove({{"id", "x"}, {"name", "otherList"}})["classifies"], TJson::array());
}

TEST_F(ClassifyLists, ExtraIncomeAndFeeIdsAreStoredAsSent) {
  TJson reply = shop.put("/shop/updateExtraClassifiesIncomeFee", {{"type", "INCOME"}, {"activeIds", {"b", "a", "b"}}});
  EXPECT_EQ(reply, TJson({{"error", nullptr}}));
  EXPECT_TRUE(ok(shop.put("/shop/updateExtraClassifiesIncomeFee", {{"type", "FEE"}, {"activeIds", TJson::array()}})));
  TJson stored = active_shop();
  // Order and the repeated "b" both survive, so the ids are neither sorted nor reduced to a set.
  EXPECT_EQ(stored["extraClassifiesIncome"], TJson({"b", "a", "b"}));
  // An empty list is valid input and is stored as an empty array, not as null.
  EXPECT_EQ(stored["extraClassifiesFee"], TJson::array());
}

// In-process: a shop "S" on a fresh database, for the events of a removal
// and the missing-shop answers.
class ClassifyRemovalEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.conn.is_open());
    // The connection moves into the app state, so tests must go through state->db from here on;
    // db.conn is moved from. The open check has to come before the move.
    state->db = std::move(db.conn);
  }

  // Calls the module directly and passes a callback that records each event in place of sending
  // it. The event name arrives as a string_view and is copied into a std::string, so the record
  // does not depend on how long the viewed text lives.
  Result<Json> remove(const Json& body, const Session& who) {
    return delete_shop_classify(state->db, who, body,
                                [this](DbConn&, const Session&, std::string_view event, const Json& payload) {
                                  events.emplace_back(std::string(event), payload);
                                });
  }

  // Each list holds a single entry, so a successful removal leaves it empty. The contact group has
  // the number 7 as its id, while the test below removes it with the text "7".
  SyncedDb db{Json::parse(R"({"shopId": "S",
      "productCategories": [{"id": "c1", "label": "Áo", "count": 0}],
      "productLabels": [{"id": "p1", "label": "Mới", "color": null}],
      "contactLabels": [{"id": "k1", "label": "VIP", "color": null}],
      "orderLabels": [{"id": "o1", "label": "Gấp", "color": null}],
      "groupContacts": [{"id": 7, "label": "Sỉ"}]})")};
  AppStatePtr state = std::make_shared<AppState>();
  Session session{"S", "owner"};
  std::vector<std::pair<std::string, Json>> events;
};

TEST_F(ClassifyRemovalEvents, EachWatchedListRaisesItsEventOnce) {
  const std::vector<std::tuple<const char*, Json, const char*>> cases = {
      {"productCategories", "c1", "Remove_Category_Product"},
      {"productLabels", "p1", "Remove_Label_Product"},
      {"contactLabels", "k1", "Remove_Label_Contact"},
      {"groupContacts", "7", "Remove_Group_Contact"},
  };
  for (const auto& [name, id, event] : cases) {
    // Cleared in each round so that the count below covers this removal alone.
    events.clear();
    auto reply = remove(Json{{"id", id}, {"name", name}}, session);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ((*reply)["classifies"], Json::array()) << name;
    // ASSERT, because the lines below index events[0], which must not be read when no event was
    // recorded.
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_EQ(events[0].first, event);
    EXPECT_EQ(events[0].second, Json({{"id", id}, {"shopId", "S"}}));  // the id as sent
  }
  events.clear();
  // Two removals that succeed without an event: order labels are not watched, and the unknown id
  // "none" removes nothing from a watched list. The event thus depends on a real removal, not just
  // on the list's name.
  ASSERT_TRUE(remove(Json{{"id", "o1"}, {"name", "orderLabels"}}, session));
  ASSERT_TRUE(remove(Json{{"id", "none"}, {"name", "productLabels"}}, session));
  EXPECT_TRUE(events.empty());
}

TEST_F(ClassifyRemovalEvents, MissingShopIsRefused) {
  Session stranger{"no-such-shop", "owner"};
  const Json body = {{"id", "x"}, {"name", "feeClassifies"}, {"label", "x"}};
  // All four calls run while the braced list is built, before the first result is checked, and the
  // loop compiles only as long as they return the same type.
  for (auto result : {create_shop_classify(state->db, stranger, body), update_shop_classify(state->db, stranger, body),
                      remove(body, stranger),
                      update_extra_classifies_income_fee(state->db, stranger,
                                                         Json{{"type", "FEE"}, {"activeIds", Json::array()}})}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "NOT_EXIST_SHOP");
  }
}

TEST(GroupContactIds, DrawAgainWhileTheListHoldsTheId) {
  // Three kinds of entry the draw must cope with: a numeric id, an id stored as text, and no id at
  // all.
  const Json list = Json::parse(R"([{"id": 7, "label": "a"}, {"id": "8", "label": "b"}, {"label": "c"}])");
  std::vector<std::int64_t> draws = {7, 8, 7, 9};
  std::size_t next = 0;
  // 7 is taken, 8 is taken through the text "8", 7 is still taken, and 9 is free. The counter
  // confirms four draws; a fifth would read past the end of the vector.
  EXPECT_EQ(draw_unused_group_contact_id(list, [&] { return draws[next++]; }), 9);
  EXPECT_EQ(next, 4u);
  for (int i = 0; i < 1000; ++i) {
    auto id = random_group_contact_id();
    ASSERT_GE(id, 2);
    ASSERT_LE(id, 1'000'000'001);
  }
}

}  // namespace
