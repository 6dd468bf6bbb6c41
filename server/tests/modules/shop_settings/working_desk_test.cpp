// Working desks over HTTP: opening a desk, changing its lines under the
// version guard with the history of what changed, the desk screen's list,
// removal with the desk's QR requests, and the sale that closes a desk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

namespace mirel::test {
namespace {

const std::string kNow = "2024-05-07T03:00:00.000Z";  // the fixture's fixed clock
// The tests compare each of these refusals with the whole answer, so an extra key in the answer
// fails a case just as a changed message does.
const TJson kNoDesk = refusal("Bàn không tồn tại trong cài đặt shop");
const TJson kBadFnbCode = refusal("Mã đơn F&B không hợp lệ");
const TJson kDeskTaken = refusal("Bàn đang được thao tác bởi nhân viên khác");
const TJson kStale = refusal("Dữ liệu bàn không đồng nhất, hãy quay ra màn hình trang chủ rồi vào lại!");
const TJson kInvalid = refusal("Dữ liệu không hợp lệ");

// A desk line of product `id` carrying its product, with extra keys over it.
TJson line(const std::string& id, const TJson& quantity, const TJson& extra = TJson::object()) {
  // `quantity` is taken as JSON and not as a number, so a test can send the text "2" where another
  // sends 2.
  TJson l = {{"productId", id},
             {"quantity", quantity},
             {"price", 10000},
             {"Product",
              {{"productId", id},
               {"productName", "Món " + id},
               {"unit", "ly"},
               {"unitBase", "ly"},
               {"ratioToBaseUnit", 1},
               {"skuCode", "SKU-" + id},
               {"price", 10000},
               {"classifyId", "c-" + id}}}};
  // `extra` replaces whole top-level keys and does not merge into them: with `kByHour` the line's
  // Product holds just productId and isChargeByHour, and its unit, price and name are gone.
  for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
  return l;
}

// A topping line of `root` with `value` per unit of the root.
TJson topping(const std::string& id, const std::string& root, double value, double quantity,
              const TJson& extra = TJson::object()) {
  // The quantity is not worked out from `value`: the caller passes both and keeps them in step, so
  // 2 of the root at 2 a unit is passed as 4.
  TJson l = line(id, quantity, {{"toppingRootId", root}, {"toppingValue", value}});
  for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
  return l;
}

const TJson kByHour = {{"Product", {{"productId", "h"}, {"isChargeByHour", true}}}};

// Lists are taken as vectors: a braced list of one line would otherwise be
// read as that line itself.
TJson takeaway(const std::vector<TJson>& lines, const TJson& extra = TJson::object()) {
  TJson data = {{"SellLines", TJson(lines)}, {"metaInfo", {{"fnbChannel", "takeaway"}}}};
  // A `metaInfo` given in `extra` would replace the channel set above, so a test that needs more
  // keys in it adds them to the returned data.
  for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
  return data;
}

// Each full-info line as "product xquantity", its combo in [] and its note
// in () when it has them.
std::vector<std::string> summary(const TJson& lines) {
  // The order of the lines is kept, so comparing two summaries checks the order as well as the
  // content.
  std::vector<std::string> out;
  for (const TJson& l : lines) {
    // The quantity is printed as JSON, so the text "3" would show with its quotes and not pass for
    // the number 3. A line without a productId shows as "?", which makes the mismatch readable in
    // the failure.
    std::string s = l.value("productId", "?") + " x" + l["quantity"].dump();
    if (l.contains("localComboId")) s += " [" + l["localComboId"].get<std::string>() + "]";
    if (l.contains("note")) s += " (" + l["note"].get<std::string>() + ")";
    out.push_back(s);
  }
  return out;
}

// Entries read back: the store may place a null note after the others.
nlohmann::json any_key_order(const TJson& value) { return nlohmann::json::parse(value.dump()); }

// Gives each test a shop of its own with three tables, 1001, 1002 and 3, saved through the shop's
// own route. A desk is opened with `open` or `opened`, and the version that comes back is the
// handle for `update` and for removal. An update that changes the data hands out a new version, so
// a test has to carry the latest one forward. `desk_row` reads the stored row behind a version, to
// compare what was written with what was answered.
struct DeskShop : CreateShop {
  DeskShop() {
    TJson answer = put("/shop/desks", {{"desks", {{{"deskId", 1001}, {"name", "Bàn 1"}},
                                                  {{"deskId", 1002}, {"name", "Bàn 2"}},
                                                  {{"deskId", 3}, {"name", "Bàn 3"}}}}});
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }
  TJson open(const TJson& desk_id, const TJson& data, const TJson& extra = TJson::object()) {
    TJson body = {{"deskId", desk_id}, {"data", data}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return post("/workingDesk/create", body);
  }
  // The version of a desk opened here (a failure is reported).
  std::string opened(const TJson& desk_id, const TJson& data) {
    // On a refusal the version falls back to empty text: the test goes on, and the reported
    // failure shows where it first went wrong.
    TJson answer = open(desk_id, data);
    EXPECT_TRUE(ok(answer)) << answer.dump();
    return answer.value("version", "");
  }
  TJson update(const TJson& version, const TJson& data) {
    // The version is JSON and not a string, so that a test can also send a number and see it
    // refused.
    return put("/workingDesk/update", {{"version", version}, {"data", data}});
  }
  std::vector<Json> desk_rows() { return rows("WorkingDesks", {}); }
  Json desk_row(const std::string& version) {
    // Expecting exactly one row also shows that the version is current: once an update has
    // replaced it, nothing is found under the old one.
    auto found = rows("WorkingDesks", {StoreFilter::Eq("version", version)});
    EXPECT_EQ(found.size(), 1u) << version;
    // The empty object stands in for a row that was not found, since `front()` of an empty vector
    // is undefined.
    return found.empty() ? Json::object() : found.front();
  }
};

TEST(WorkingDesk, CreationCodesAndRefusals) {
  DeskShop shop;
  const TJson one = TJson::array({line("a", 1)});
  const TJson fnb = {{"metaInfo", {{"fnbChannel", "delivery"}}}, {"SellLines", TJson::array()}};
  struct Case {
    const char* name;
    TJson body;
    TJson answer;  // null: opened
  };
  // The cases share one shop and run in this order. "The same table twice" needs the desk the case
  // before it opened, and the second -5 needs the first. Table 3 is refused under several bodies
  // and opened only by the last case, which shows that none of those refusals took the table. The
  // names of 250 and 251 letters use a letter of several bytes in UTF-8, so a limit counted in
  // bytes would refuse both.
  const std::vector<Case> cases = {
      {"a table of the shop's list", {{"deskId", 1001}, {"data", {{"SellLines", one}}}}, nullptr},
      {"the same table twice", {{"deskId", 1001}, {"data", {{"SellLines", one}}}}, kDeskTaken},
      {"1002.0 names the desk 1002", {{"deskId", 1002.0}, {"data", {{"SellLines", one}}}}, nullptr},
      {"a table not in the list", {{"deskId", 7}, {"data", {{"SellLines", one}}}}, kNoDesk},
      {"a table without deskId", {{"data", {{"SellLines", one}}}}, kNoDesk},
      {"a body that is no object", TJson::array({1}), kNoDesk},
      {"deskId as text", {{"deskId", "3"}, {"data", {{"SellLines", one}}}}, kInvalid},
      {"data null", {{"deskId", 3}, {"data", nullptr}}, kInvalid},
      {"data without SellLines", {{"deskId", 3}, {"data", TJson::object()}}, kInvalid},
      {"a countable line without Product", {{"deskId", 3}, {"data", {{"SellLines", {{{"productId", "a"}}}}}}},
       kInvalid},
      {"a topping without its root", {{"deskId", 3}, {"data", {{"SellLines", {topping("t", "x", 1, 1)}}}}}, kInvalid},
      {"a name of 251 letters", {{"deskId", 3}, {"name", repeat("ệ", 251)}, {"data", {{"SellLines", one}}}}, kInvalid},
      {"a delivery under a positive code", {{"deskId", 5}, {"data", fnb}}, kBadFnbCode},
      {"a delivery under code 0", {{"deskId", 0}, {"data", fnb}}, kBadFnbCode},
      {"a delivery without a code", {{"data", fnb}}, kBadFnbCode},
      {"a delivery under -5 (no desk list read)", {{"deskId", -5}, {"data", fnb}}, nullptr},
      {"the same delivery code again", {{"deskId", -5}, {"data", fnb}}, kDeskTaken},
      {"a name of 250 letters with diacritics",
       {{"deskId", 3}, {"name", repeat("ệ", 250)}, {"data", {{"SellLines", one}}}},
       nullptr},
  };
  // The number of desks that should exist so far; it grows only with a case that opens one.
  std::int64_t desks = 0;
  for (const Case& c : cases) {
    TJson answer = shop.post("/workingDesk/create", c.body);
    if (c.answer.is_null()) {
      // The `&&` keeps a refused answer from being read for a version it does not have. The
      // version differs from run to run, so only its length is checked.
      EXPECT_TRUE(ok(answer) && answer["version"].get<std::string>().size() == 36) << c.name << answer.dump();
      ++desks;
    } else {
      EXPECT_EQ(answer, c.answer) << c.name;
    }
    // Counted after every case, so a refusal that still wrote a row fails under its own name and
    // not at the end.
    EXPECT_EQ(shop.count("WorkingDesks"), desks) << c.name;
  }
  std::vector<double> ids;
  for (const Json& row : shop.desk_rows()) ids.push_back(row["deskId"].get<double>());
  // Sorted because the rows are read without asking for an order. The four left are the cases
  // expected to open: 1001, 1002 (sent as 1002.0), -5 and 3.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<double>{-5, 3, 1001, 1002}));
}

TEST(WorkingDesk, OpeningRecordsEveryCountableLine) {
  DeskShop shop;
  TJson data = takeaway({line("a", 2, {{"note", "ít đá"}}), topping("t", "a", 2, 4), line("h", 1, kByHour)},
                        {{"note", "khách quen"}});
  // Added to the finished data because passing a `metaInfo` through `takeaway` would drop the
  // channel.
  data["metaInfo"]["fnbKitchenTransfer"] = {{"to", "bếp"}};
  TJson answer = shop.open(-1, data);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  ASSERT_EQ(answer["histories"].size(), 1u);
  const TJson& entry = answer["histories"][0];
  EXPECT_EQ(entry["time"], kNow);
  // The line "h" is missing here because it is charged by the hour; the topping is recorded as a
  // line of its own with its full quantity, 4.
  EXPECT_EQ(summary(entry["fullInfoAddLines"]), (std::vector<std::string>{"a x2 (ít đá)", "t x4"}));
  EXPECT_EQ(entry["fullInfoRemoveLines"], TJson::array());
  // A desk being opened had no note before, so the old note is null, not empty text.
  EXPECT_EQ(entry["oldNote"], nullptr);
  EXPECT_EQ(entry["newNote"], "khách quen");
  // A history line carries its product cut down to eight keys.
  EXPECT_EQ(entry["fullInfoAddLines"][0]["Product"], TJson({{"productId", "a"},
                                                            {"unit", "ly"},
                                                            {"unitBase", "ly"},
                                                            {"ratioToBaseUnit", 1},
                                                            {"skuCode", "SKU-a"},
                                                            {"productName", "Món a"},
                                                            {"properties", TJson::array()},
                                                            {"classifyId", "c-a"}}));
  // Stored: the data without the transfer, the entry's time and notes.
  Json row = shop.desk_row(answer["version"]);
  EXPECT_FALSE(row["data"]["metaInfo"].contains("fnbKitchenTransfer"));
  // All three lines are stored, the hourly one too: it is left out of the history, not out of the
  // desk.
  EXPECT_EQ(row["data"]["SellLines"].size(), 3u);
  // The stored entry has no line lists. Those are in the answer to the request that made the
  // change and cannot be read back later.
  EXPECT_EQ(any_key_order(row["histories"]),
            any_key_order(TJson::array({{{"time", kNow}, {"oldNote", nullptr}, {"newNote", "khách quen"}}})));

  // Only lines charged by the hour, or none: no entry.
  EXPECT_EQ(shop.open(-2, takeaway({line("h", 1, kByHour)}))["histories"], TJson::array());
  // Each opening here takes a code not used before, as a desk still open under the same code would
  // be refused as taken.
  EXPECT_EQ(shop.open(-3, takeaway({}))["histories"], TJson::array());
}

// The comparison of a desk's lines before and after a change, through the
// update's history entry.
TEST(WorkingDesk, LineChangesAsTheHistoryRecordsThem) {
  DeskShop shop;
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    // `before` opens the desk and `after` is sent as its update; `added` and `removed` are the
    // summaries expected in the new entry, and both empty means that no entry is expected.
    std::vector<TJson> before;
    std::vector<TJson> after;
    Lines added;
    Lines removed;
    bool refused = false;
  };
  const TJson c1 = {{"localComboId", "c1"}};
  // A line is compared together with its toppings. From 2 to 5 with a topping of 2 a unit, the
  // root grows by 3 and the topping by 3 × 2 = 6. A topping added to a plain line makes it another
  // kind, so the old line is removed whole and the new one added whole. When several new lines
  // could match an old one, the choice shows in the numbers: the old c1 line of 1 paired with the
  // c8 line of 4 leaves 3 added, and the c9 line is then added in full, listed after the
  // differences of the matched lines.
  const std::vector<Case> cases = {
      {"the same lines", {line("a", 2), topping("t", "a", 2, 4)}, {line("a", 2), topping("t", "a", 2, 4)}, {}, {}},
      {"2 to 5 with a topping of 2 a unit",
       {line("a", 2), topping("t", "a", 2, 4)},
       {line("a", 5), topping("t", "a", 2, 10)},
       {"a x3", "t x6"},
       {}},
      {"5 to 2", {line("a", 5), topping("t", "a", 2, 10)}, {line("a", 2), topping("t", "a", 2, 4)}, {}, {"a x3", "t x6"}},
      {"the quantity \"2\" and 2", {line("a", "2")}, {line("a", 2)}, {}, {}},
      {"a changed note",
       {line("a", 1, {{"note", "ít đá"}})},
       {line("a", 1, {{"note", "nhiều đá"}})},
       {"a x1 (nhiều đá)"},
       {"a x1 (ít đá)"}},
      {"a topping added", {line("a", 1)}, {line("a", 1), topping("t", "a", 1, 1)}, {"a x1", "t x1"}, {"a x1"}},
      {"two equal lines become one", {line("a", 1), line("a", 1)}, {line("a", 1)}, {}, {}},
      {"a line charged by the hour", {line("h", 1, kByHour)}, {line("h", 3, kByHour)}, {}, {}},
      {"combos of other ids are the same kind",
       {line("a", 1, c1)},
       {line("a", 1, {{"localComboId", "c2"}})},
       {},
       {}},
      {"a combo line never matches a plain one", {line("a", 1, c1)}, {line("a", 2)}, {"a x2"}, {"a x1 [c1]"}},
      {"the candidate of the same combo id is chosen",
       {line("a", 1, c1), topping("t", "a", 1, 1, c1)},
       {line("a", 2, {{"localComboId", "c9"}}), line("a", 3, c1), topping("t", "a", 1, 3, c1)},
       {"a x2 [c1]", "t x2 [c1]", "a x2 [c9]"},
       {}},
      {"the last candidate with the same toppings is chosen",
       {line("a", 1, c1), topping("t", "a", 1, 1, c1)},
       {line("a", 2, {{"localComboId", "c9"}}), line("a", 4, {{"localComboId", "c8"}}),
        topping("t", "a", 1, 4, {{"localComboId", "c8"}})},
       {"a x3 [c8]", "t x3 [c8]", "a x2 [c9]"},
       {}},
      {"a topping without its root", {line("a", 1)}, {line("a", 1), topping("t", "b", 1, 1)}, {}, {}, true},
  };
  int code = 0;
  for (const Case& c : cases) {
    // The code goes down by one for each case, -1, -2 and so on, so that every case has a desk of
    // its own and is not refused because of the one before.
    const std::string version = shop.opened(--code, takeaway(c.before));
    TJson answer = shop.update(version, takeaway(c.after));
    if (c.refused) {
      EXPECT_EQ(answer, kInvalid) << c.name;
      // Finding the row under the old version shows that the refused update did not replace it,
      // and its lines are still those it was opened with.
      EXPECT_EQ(shop.desk_row(version)["data"]["SellLines"], Json(c.before)) << c.name;
      continue;
    }
    ASSERT_TRUE(ok(answer)) << c.name << answer.dump();
    const TJson& first = answer["histories"][0];
    // The newest entry comes first. When the update recorded nothing, the first one is the
    // opening's, read back without its line lists, so the presence of `fullInfoAddLines` tells the
    // two apart. A desk opened with hourly lines only has no entry at all, and its first one reads
    // as null.
    const bool recorded = first.contains("fullInfoAddLines");
    EXPECT_EQ(recorded, !c.added.empty() || !c.removed.empty()) << c.name;
    if (recorded) {
      EXPECT_EQ(summary(first["fullInfoAddLines"]), c.added) << c.name;
      EXPECT_EQ(summary(first["fullInfoRemoveLines"]), c.removed) << c.name;
    }
    // Equal data keeps the version; any other change writes a new one.
    EXPECT_EQ(answer["version"] == version, TJson(c.before) == TJson(c.after)) << c.name;
  }
}

TEST(WorkingDesk, UpdateGuardsTheVersionAndKeepsTheHistory) {
  DeskShop shop;
  const TJson data = takeaway({line("a", 1)}, {{"note", "n1"}});
  const std::string v1 = shop.opened(-1, data);

  // An identical resend keeps the version and writes nothing.
  TJson again = shop.update(v1, data);
  EXPECT_EQ(again["version"], v1);
  // The one entry is that of the opening; the resend added none.
  EXPECT_EQ(again["histories"].size(), 1u);
  EXPECT_EQ(shop.desk_row(v1)["histories"].size(), 1u);

  // A change outside the lines and note: a new version, no entry.
  TJson moved = data;
  // `tableName` is neither a line nor the note, so it changes the stored data without giving the
  // history anything to record.
  moved["tableName"] = "góc";
  TJson answer = shop.update(v1, moved);
  const std::string v2 = answer["version"];
  EXPECT_NE(v2, v1);
  EXPECT_EQ(answer["histories"].size(), 1u);

  // The replaced version is refused; a number is refused before any look-up;
  // data is required once the desk is found. Nothing is written.
  EXPECT_EQ(shop.update(v1, moved), kStale);
  // The answer is the one for invalid data and not the one for a stale desk, which is how the
  // order of the two checks shows.
  EXPECT_EQ(shop.update(7, moved), kInvalid);
  EXPECT_EQ(shop.put("/workingDesk/update", {{"version", v2}}), kInvalid);
  EXPECT_EQ(shop.put("/workingDesk/update", {{"version", v2}, {"data", "x"}}), kInvalid);
  // Still found under v2 with the same data, so none of the four refused requests changed the
  // desk.
  EXPECT_EQ(shop.desk_row(v2)["data"], Json(moved));

  // Only the note: one entry with empty line lists, newest first.
  moved["note"] = "n2";
  answer = shop.update(v2, moved);
  const std::string v3 = answer["version"];
  // Two entries after three accepted updates: the opening's and this one's. The resend and the
  // table name left none.
  ASSERT_EQ(answer["histories"].size(), 2u);
  EXPECT_EQ(answer["histories"][0], TJson({{"time", kNow},
                                           {"fullInfoAddLines", TJson::array()},
                                           {"fullInfoRemoveLines", TJson::array()},
                                           {"oldNote", "n1"},
                                           {"newNote", "n2"}}));
  // Read back, every entry holds its time and notes only.
  TJson list = shop.get("/workingDesk/list");
  // One desk, under v3 alone: an update replaces the row and does not add another beside it.
  ASSERT_EQ(list["workingDesks"].size(), 1u);
  EXPECT_EQ(list["workingDesks"][0]["version"], v3);
  // `any_key_order` frees only the order of keys inside an entry; the entries themselves must
  // still come newest first.
  EXPECT_EQ(any_key_order(list["workingDesks"][0]["histories"]),
            any_key_order(TJson::array({{{"time", kNow}, {"oldNote", "n1"}, {"newNote", "n2"}},
                                        {{"time", kNow}, {"oldNote", nullptr}, {"newNote", "n1"}}})));
}

TEST(WorkingDesk, KitchenTransferMarksRemovedLinesAndIsNotStored) {
  DeskShop shop;
  const std::string v1 = shop.opened(1001, {{"SellLines", {line("a", 2), line("b", 1, {{"metaInfo", {{"x", 1}}}})}}});
  // Line "a" goes from 2 to 1 and "b" is gone. Only the key of "b" is listed as transferred, and
  // "zz::::" matches no removed line, so it should have no effect.
  TJson next = {{"SellLines", {line("a", 1)}},
                {"metaInfo",
                 {{"fnbKitchenTransfer", {{"removedLineKeys", {"b::::", "zz::::"}}, {"toKitchen", "Bếp 2"}}}}}};
  TJson answer = shop.update(v1, next);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  const TJson& removed = answer["histories"][0]["fullInfoRemoveLines"];
  EXPECT_EQ(summary(removed), (std::vector<std::string>{"a x1", "b x1"}));
  // "a" was reduced but not named in the transfer, so its history line gets no mark.
  EXPECT_FALSE(removed[0].contains("metaInfo"));
  // The mark is merged into the line's own `metaInfo`, keeping its "x". It carries the transfer
  // without the list of keys, plus the quantity removed, 1.
  EXPECT_EQ(removed[1]["metaInfo"], TJson({{"x", 1}, {"fnbKitchenTransfer", {{"toKitchen", "Bếp 2"}, {"quantity", 1}}}}));
  const std::string v2 = answer["version"];
  // Only the transfer is taken out: the `metaInfo` that held it stays as an empty object.
  EXPECT_EQ(shop.desk_row(v2)["data"]["metaInfo"], Json::object());

  // Sent again, the transfer is the only difference: removed before the
  // comparison, so the version stays.
  EXPECT_EQ(shop.update(v2, next)["version"], v2);
}

TEST(WorkingDesk, ListShowsTodaysCustomersAndProducts) {
  DeskShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string old = shop.product("Cà phê cũ", 10, 4000);
  const std::string gone = shop.product("Bánh", 10, 4000);
  const std::string kept = shop.create_contact({{"fullName", "Lan"}, {"phone", "0901234567"}});
  const std::string lost = shop.create_contact({{"fullName", "Huệ"}, {"phone", "0907654321"}});
  // The shop's own id used as a product id; no product is created for it here, yet the list is
  // expected to show a product on that line.
  const std::string repair = shop.session.shopId;
  // The desk stores the contact's old name, and `line` stores a made-up product name ("Món" and
  // the id). Neither may appear in the list, so a list that merely returned the stored data would
  // fail.
  shop.opened(1001, {{"Contact", {{"contactId", kept}, {"name", "tên cũ"}}},
                     {"SellLines", {line(tea, 1), line(old, 1), line(repair, 1)}}});
  shop.opened(1002, {{"Contact", {{"contactId", lost}}}, {"SellLines", {line(tea, 2), line(gone, 1)}}});
  shop.opened(3, {{"Contact", nullptr}, {"SellLines", TJson::array()}});
  shop.opened(-1, takeaway({}, {{"Contact", "khách lẻ"}}));
  // These changes come after the desks are opened: only a list that looks the products and
  // contacts up when it is asked can show them.
  shop.set("Products", "productId", old, {{"active", false}});
  shop.set("Products", "productId", tea, {{"productName", "Trà đào"}});
  {
    // The block ends the connection's life before the next request goes to the server.
    DbConn db = open_server_db(*shop.server);
    ASSERT_TRUE(delete_rows(db, "Products", {StoreFilter::Eq("productId", gone)}));
    ASSERT_TRUE(delete_rows(db, "Contacts", {StoreFilter::Eq("contactId", lost)}));
  }

  TJson list = shop.get("/workingDesk/list");
  ASSERT_TRUE(ok(list)) << list.dump();
  std::map<std::int64_t, TJson> by_desk;
  // Keyed by desk because the order of the list is not part of what is tested.
  for (const TJson& desk : list["workingDesks"]) by_desk[desk["deskId"].get<std::int64_t>()] = desk["data"];
  ASSERT_EQ(by_desk.size(), 4u);
  const TJson& first = by_desk[1001];
  EXPECT_EQ(first["Contact"]["contactId"], kept);
  EXPECT_EQ(first["Contact"]["fullName"], "Lan");
  EXPECT_EQ(first["SellLines"][0]["Product"]["productName"], "Trà đào");
  EXPECT_EQ(first["SellLines"][1]["Product"]["active"], false);  // inactive, still shown
  EXPECT_EQ(first["SellLines"][2]["Product"]["unit"], "lần");    // the repair service
  EXPECT_EQ(first["SellLines"][2]["Product"]["vatRate"], 5);
  EXPECT_EQ(first["SellLines"][2]["Product"]["tncnRate"], 2);
  const TJson& second = by_desk[1002];
  EXPECT_EQ(second["Contact"], nullptr);
  EXPECT_EQ(second["SellLines"][0]["Product"]["productName"], "Trà đào");
  // A deleted product leaves its line in place with a null Product, whereas the inactive one above
  // is still shown in full.
  EXPECT_EQ(second["SellLines"][1]["Product"], nullptr);
  EXPECT_EQ(by_desk[3]["Contact"], nullptr);
  EXPECT_FALSE(by_desk[3]["Contact"].is_object());
  EXPECT_EQ(by_desk[-1]["Contact"], nullptr);  // truthy but no object
}

TEST(WorkingDesk, RemovalClearsTheTablesQrRequests) {
  DeskShop shop;
  auto qr = [&](int desk) { shop.insert("QrOrderRequests", {{"shopId", shop.session.shopId}, {"deskId", desk}}); };
  // Two requests for 1001, to see that all of a table's requests go, and one each for 1002 and -1,
  // to see which ones stay.
  for (int desk : {1001, 1001, 1002, -1}) qr(desk);
  auto qr_count = [&](int desk) {
    return static_cast<int>(shop.rows("QrOrderRequests", {StoreFilter::Eq("deskId", desk)}).size());
  };
  const std::string table = shop.opened(1001, {{"SellLines", TJson::array()}});
  const std::string away = shop.opened(-1, takeaway({}));
  // From here `table` is an outdated version of desk 1001 and `updated` the current one.
  const std::string updated = shop.update(table, {{"SellLines", {line("a", 1)}}})["version"];

  EXPECT_EQ(shop.del("/workingDesk/remove", {{"version", table}}), kStale);
  EXPECT_EQ(shop.del("/workingDesk/remove", {{"version", 5}}), kInvalid);
  EXPECT_EQ(shop.count("WorkingDesks"), 2);
  // The refused removals left the requests alone as well as the desks.
  EXPECT_EQ(qr_count(1001), 2);

  EXPECT_EQ(shop.del("/workingDesk/remove", {{"version", away}}), TJson({{"error", nullptr}}));
  // Removing the takeaway desk leaves the request stored under its code; requests are cleared only
  // along with a desk of the shop's tables.
  EXPECT_EQ(qr_count(-1), 1);
  EXPECT_EQ(shop.del("/workingDesk/remove", {{"version", updated}}), TJson({{"error", nullptr}}));
  EXPECT_EQ(qr_count(1001), 0);
  // Only the removed table's requests go, not those of the other table.
  EXPECT_EQ(qr_count(1002), 1);
  EXPECT_EQ(shop.count("WorkingDesks"), 0);
  // The table is free again.
  EXPECT_TRUE(ok(shop.open(1001, {{"SellLines", TJson::array()}})));
}

TEST(WorkingDesk, ASaleClosesADeskOpenedHere) {
  DeskShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string v1 = shop.opened(3, {{"SellLines", {line(tea, 1)}}});
  const std::string v2 = shop.update(v1, {{"SellLines", {line(tea, 2)}}})["version"];

  // `CreateShop::line` builds a line of the sale, while the plain `line` of these tests builds a
  // desk line. The desk is named by its code and by v1, which the update has already replaced.
  TJson body = shop.sale(shop.session.shopId, {CreateShop::line(tea, 2, 10000)}, {{"deskId", 3}, {"deskVersion", v1}});
  EXPECT_EQ(shop.create(body), kStale);
  EXPECT_EQ(shop.orders(), 0);
  // Nothing but the version changes, so the refusal above can have come only from it.
  body["deskVersion"] = v2;
  EXPECT_EQ(shop.created(body)["deskId"], 3);
  // The sale itself took the desk away; no removal was requested.
  EXPECT_EQ(shop.get("/workingDesk/list")["workingDesks"], TJson::array());
  // The table takes its next order.
  EXPECT_TRUE(ok(shop.open(3, {{"SellLines", TJson::array()}})));
}

}  // namespace
}  // namespace mirel::test
