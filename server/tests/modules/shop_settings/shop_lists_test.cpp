// The shop's own lists kept in its Shops row: commission schemes, price
// lists, money sources and transfers, marketing campaigns, list ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/shop_settings/money_sources.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel::test {
namespace {

// These two ids are keys of the shop's mapSourceMoney object, which holds a balance for each money
// source.
const std::string kCash = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
const std::string kBank = "c434b087-7990-5654-af4e-16fbb81eb84e";

// The server's clock is fixed, so that ids made from the time are known.
constexpr std::int64_t kNowMs = 1714521600123;  // 2024-05-01T00:00:00.123Z
// The same moment as kNowMs without its last 123 milliseconds. Price list ids start from this
// number.
constexpr std::int64_t kNowSeconds = 1714521600;

// The time reaches the server through its environment and stays the same for the whole test, so
// two requests always fall into the same second and a clash of ids can be tested reliably.
ServerOptions fixed_clock() {
  ServerOptions o;
  o.env["MIREL_TEST_NOW_MS"] = std::to_string(kNowMs);
  return o;
}

// Each test runs against its own server with the fixed clock. The helpers read and write the
// database directly, both to set up states that would take many requests and to check what a
// request stored.
class ShopListsTest : public ::testing::Test {
 protected:
  ShopFixture fx{fixed_clock()};

  // The function returns a value, so a failed read is recorded as a non-fatal failure and gives
  // null. A new connection for each call makes sure the row is read afresh.
  Json shop_row() {
    DbConn db = open_server_db(*fx.server);
    auto row = select_row_by_pk(db, "Shops", fx.session.shopId);
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Json();
  }
  // This goes past the routes and their checks, so a test can store a null list, a full list or a
  // negative balance.
  void write_shop(const Json& changes) {
    DbConn db = open_server_db(*fx.server);
    ASSERT_TRUE(update_rows(db, "Shops", changes, {StoreFilter::Eq("shopId", fx.session.shopId)}));
  }
  Json insert(const char* table, Json record) {
    DbConn db = open_server_db(*fx.server);
    auto row = insert_row(db, table, record);
    EXPECT_TRUE(row) << (row ? "" : row.error().text());
    return row ? *row : Json();
  }
  Json product(const std::string& id) {
    DbConn db = open_server_db(*fx.server);
    auto row = select_row_by_pk(db, "Products", id);
    return row && *row ? **row : Json();
  }
};

// An entry without a label reads as an empty text, the same as one whose label is empty.
std::vector<std::string> labels_of(const TJson& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.value("label", ""));
  return out;
}

// ---------------------------------------------------------------- session

TEST_F(ShopListsTest, SessionIsCheckedBeforeTheBody) {
  // Without a token the answer is "not auth" even when the body is not JSON.
  auto c = fx.server->client();
  // Both the body and the content type are wrong here, so the reply shows that the missing session
  // is noticed before either. The status is still 200; the refusal is in the body.
  auto r = c.Post("/shop/addProductRose", fx.server->headers(), "{not json", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(TJson::parse(r->body), TJson({{"error", "not auth"}}));
  // With a token the body reader answers first, in plain text.
  r = c.Post("/shop/addProductRose", fx.server->headers(fx.token()), "{not json", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(r->body.starts_with("Failed to parse the request body as JSON: ")) << r->body;
  // The body is valid JSON this time, so the 415 can only come from the content type.
  r = c.Put("/shop/updateOrderGroupContacts", fx.server->headers(fx.token()), "{}", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 415);
  EXPECT_EQ(r->body, "Expected request with `Content-Type: application/json`");
}

// ------------------------------------------------------ commission schemes

TEST_F(ShopListsTest, CommissionSchemesAddRenameRemove) {
  TJson a = fx.post("/shop/addProductRose", {{"label", "Giá Sỉ"}, {"enableGroupContact", true}});
  ASSERT_TRUE(ok(a)) << a.dump();
  TJson b = fx.post("/shop/addProductRose", {{"label", "Lẻ"}});
  // An empty label is accepted, and the scheme is listed like any other.
  TJson c = fx.post("/shop/addProductRose", {{"label", ""}});
  ASSERT_TRUE(ok(c)) << c.dump();
  const TJson& list = c["productRoses"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(list[0]["enableGroupContact"], true);
  EXPECT_EQ(list[1]["enableGroupContact"], false);
  // The keys are collected in the order they were sent, because a plain lookup would not notice a
  // change of order.
  std::vector<std::string> keys;
  for (auto& [k, v] : list[1].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "enableGroupContact"}));

  // A rename keeps the entry's place between its neighbours, which the list of labels shows.
  TJson renamed = fx.put("/shop/updateProductRose", {{"id", list[1]["id"]}, {"label", "Bán lẻ"}});
  ASSERT_TRUE(ok(renamed)) << renamed.dump();
  EXPECT_EQ(labels_of(renamed["productRoses"]), (std::vector<std::string>{"Giá Sỉ", "Bán lẻ", ""}));

  TJson removed = fx.del("/shop/removeProductRose", {{"id", list[1]["id"]}});
  ASSERT_TRUE(ok(removed)) << removed.dump();
  EXPECT_EQ(labels_of(removed["productRoses"]), (std::vector<std::string>{"Giá Sỉ", ""}));
  // The reply alone could be right while nothing was saved, so the stored row is compared as well.
  EXPECT_EQ(labels_of(shop_row()["productRoses"]), (std::vector<std::string>{"Giá Sỉ", ""}));
}

TEST_F(ShopListsTest, CommissionSchemeRefusals) {
  TJson first = fx.post("/shop/addProductRose", {{"label", "Giá Sỉ"}});
  ASSERT_TRUE(ok(first));
  const TJson id = first["productRoses"][0]["id"];
  // The letter takes more than one byte, so a limit counted in bytes would refuse this text. With
  // 100 characters it is accepted, with one more it is refused.
  std::string accented100;
  for (int i = 0; i < 100; ++i) accented100 += "ệ";

  struct Case {
    const char* method;
    const char* path;
    TJson body;
    std::string message;  // empty: success
  };
  const std::string validate = "Dữ liệu không hợp lệ";
  // The cases run in order on one shop, and accepted labels stay for the later ones. Labels are
  // compared without regard to case, also for accented letters, but a blank at the end makes a
  // different label. A rename is checked against its own entry too, so changing only the case of
  // "Giá Sỉ" is refused.
  const std::vector<Case> cases = {
      {"POST", "/shop/addProductRose", {{"label", "giá sỉ"}}, "Đã tồn tại bảng hoa hồng cùng tên"},
      {"POST", "/shop/addProductRose", {{"label", "giá sỉ "}}, ""},
      {"POST", "/shop/addProductRose", {{"label", accented100}}, ""},
      {"POST", "/shop/addProductRose", {{"label", accented100 + "a"}}, validate},
      {"POST", "/shop/addProductRose", {{"label", 5}}, validate},
      {"POST", "/shop/addProductRose", TJson::array(), validate},
      {"POST", "/shop/addProductRose", {{"label", "x"}, {"enableGroupContact", nullptr}}, validate},
      {"POST", "/shop/addProductRose", {{"label", "y"}, {"enableGroupContact", "true"}}, validate},
      {"PUT", "/shop/updateProductRose", {{"id", id}, {"label", "GIÁ SỈ"}}, "Đã tồn tại bảng hoa hồng cùng tên"},
      {"PUT", "/shop/updateProductRose", {{"id", "nope"}, {"label", "z"}}, "Hoa hồng sản phẩm không tồn tại"},
      {"PUT", "/shop/updateProductRose", {{"id", 5}, {"label", "z"}}, validate},
      {"DELETE", "/shop/removeProductRose", {{"id", "nope"}}, "Hoa hồng sản phẩm cần xóa không tồn tại"},
      {"DELETE", "/shop/removeProductRose", {{"id", 5}}, validate},
  };
  for (const auto& c : cases) {
    TJson r = fx.server->send(c.method, c.path, c.body, fx.token());
    if (c.message.empty()) {
      EXPECT_TRUE(ok(r)) << c.path << " " << c.body.dump() << " -> " << r.dump();
    } else {
      EXPECT_EQ(r.value("error", TJson()), "ERROR") << c.body.dump();
      EXPECT_EQ(ms_of(r), c.message) << c.path << " " << c.body.dump();
    }
  }
}

TEST_F(ShopListsTest, ListCapIsCheckedBeforeTheDuplicateRule) {
  // The list starts at 199 entries, so the first request fills it to exactly 200 and is the last
  // one accepted.
  Json roses = Json::array();
  for (int i = 0; i < 199; ++i) roses.push_back({{"id", "r" + std::to_string(i)}, {"label", "L" + std::to_string(i)}});
  write_shop({{"productRoses", roses}});
  TJson r = fx.post("/shop/addProductRose", {{"label", "New"}});
  ASSERT_TRUE(ok(r)) << r.dump();
  EXPECT_EQ(r["productRoses"].size(), 200u);
  // This label also repeats "L0" in another case, so both rules would refuse it. The message shows
  // that the full list is noticed first.
  r = fx.post("/shop/addProductRose", {{"label", "l0"}});
  EXPECT_EQ(ms_of(r), "Tối đa 200 mục");
}

TEST_F(ShopListsTest, UpdateOnAShopWithoutTheListFindsNothing) {
  // A null list is read as an empty one: a rename finds no entry, and an addition starts a new
  // list with one entry.
  write_shop({{"productRoses", nullptr}});
  EXPECT_EQ(ms_of(fx.put("/shop/updateProductRose", {{"id", "a"}, {"label", "b"}})), "Hoa hồng sản phẩm không tồn tại");
  TJson r = fx.post("/shop/addProductRose", {{"label", "b"}});
  ASSERT_TRUE(ok(r));
  EXPECT_EQ(r["productRoses"].size(), 1u);
}

// ------------------------------------------------------------ price lists

TEST_F(ShopListsTest, PriceListsGetDistinctIdsWithinOneSecond) {
  // The first list takes the clock's seconds as its id.
  TJson a = fx.post("/shop/addPriceList", {{"label", "Sỉ"}});
  ASSERT_TRUE(ok(a)) << a.dump();
  EXPECT_EQ(a["priceLists"], TJson::parse(R"([{"id":1714521600,"label":"Sỉ"}])"));
  // The clock has not moved: the second id is taken, so highest + 1.
  TJson b = fx.post("/shop/addPriceList", {{"label", "Đại lý"}});
  ASSERT_TRUE(ok(b)) << b.dump();
  EXPECT_EQ(b["priceLists"][1]["id"], kNowSeconds + 1);
  // Two ids are in use by now, 1714521600 and 1714521601, so this list gets 1714521602.
  TJson c = fx.post("/shop/addPriceList", {{"label", "VIP"}});
  EXPECT_EQ(c["priceLists"][2]["id"], kNowSeconds + 2);
  EXPECT_EQ(ms_of(fx.post("/shop/addPriceList", {{"label", "vip"}})), "Đã tồn tại bảng giá cùng tên");

  // A rename finds the list by a number or a number-like text.
  TJson r = fx.put("/shop/updatePriceList", {{"id", " " + std::to_string(kNowSeconds + 1) + " "}, {"label", "Đại lý 2"}});
  ASSERT_TRUE(ok(r)) << r.dump();
  EXPECT_EQ(labels_of(r["priceLists"]), (std::vector<std::string>{"Sỉ", "Đại lý 2", "VIP"}));
  // A whole number sent as a floating-point value still finds the integer id.
  r = fx.put("/shop/updatePriceList", {{"id", static_cast<double>(kNowSeconds)}, {"label", "Sỉ 2"}});
  ASSERT_TRUE(ok(r)) << r.dump();
  // As with commission schemes, the list's own label counts as a duplicate when only the case
  // changes.
  EXPECT_EQ(ms_of(fx.put("/shop/updatePriceList", {{"id", kNowSeconds}, {"label", "SỈ 2"}})), "Đã tồn tại bảng giá cùng tên");
  EXPECT_EQ(ms_of(fx.put("/shop/updatePriceList", {{"id", 42}, {"label", "x"}})), "Bảng giá không tồn tại");
  // A text that is not a number is refused as invalid, while 42 above is well formed and merely
  // not found.
  EXPECT_EQ(ms_of(fx.put("/shop/updatePriceList", {{"id", "abc"}, {"label", "x"}})), "Dữ liệu không hợp lệ");
}

TEST_F(ShopListsTest, RemovingAPriceListTakesItOutOfEveryProduct) {
  // List 5 is the one removed below, and each product shows another side of it. p1 has both lists
  // and also data under 9, which no list has; p2 is inactive; p3 names list 5 twice and holds a
  // zero for it; p4 has nothing to do with it.
  write_shop({{"priceLists", {{{"id", 5}, {"label", "A"}}, {{"id", 7}, {"label", "B"}}}}});
  const std::string shop = fx.session.shopId;
  insert("Products", {{"productId", "p1"}, {"shopId", shop}, {"priceListIds", {5, 7}},
                      {"priceListData", {{"5", {{"price", 1}}}, {"7", {{"price", 2}}}, {"9", {{"price", 3}}}}}});
  insert("Products", {{"productId", "p2"}, {"shopId", shop}, {"active", false}, {"priceListIds", {5}},
                      {"priceListData", {{"5", 10}}}});
  insert("Products", {{"productId", "p3"}, {"shopId", shop}, {"priceListIds", {5, 5}}, {"priceListData", {{"5", 0}}}});
  insert("Products", {{"productId", "p4"}, {"shopId", shop}, {"priceListIds", {7}}, {"priceListData", {{"7", 1}}}});

  // Reading: active products only; falsy data reads as an empty list.
  TJson data = fx.get("/shop/dataPriceList?id=%2B5");
  ASSERT_TRUE(ok(data)) << data.dump();
  EXPECT_EQ(data["data"], TJson::parse(R"({"p1":{"price":1},"p3":[]})"));
  for (const char* q : {"/shop/dataPriceList?id=5.0", "/shop/dataPriceList?id=5a", "/shop/dataPriceList",
                        "/shop/dataPriceList?id="})
    EXPECT_EQ(ms_of(fx.get(q)), "Dữ liệu không hợp lệ") << q;
  // An id that no list has is no error when reading; it gives an empty object.
  EXPECT_EQ(fx.get("/shop/dataPriceList?id=99")["data"], TJson::object());

  // A removal takes a JSON integer only.
  for (TJson bad : {TJson("5"), TJson(5.5), TJson(nullptr)})
    EXPECT_EQ(ms_of(fx.del("/shop/removePriceList", {{"id", bad}})), "Dữ liệu không hợp lệ") << bad.dump();
  // The id has the right type but names no list, so the message differs from the one for a
  // malformed id.
  EXPECT_EQ(ms_of(fx.del("/shop/removePriceList", {{"id", 6}})), "Bảng giá cần xóa không tồn tại");

  TJson r = fx.del("/shop/removePriceList", {{"id", 5}});
  ASSERT_TRUE(ok(r)) << r.dump();
  EXPECT_EQ(r["priceLists"], TJson::parse(R"([{"id":7,"label":"B"}])"));
  // The product's data is compared as text below because the order of keys matters: taking 5 out
  // of 5, 7, 9 leaves 9, 7. The data under 9 stays although no such list exists.
  Json p1 = product("p1");
  EXPECT_EQ(p1["priceListIds"], Json::parse("[7]"));
  // The last key takes the removed key's place.
  EXPECT_EQ(p1["priceListData"].dump(), R"({"9":{"price":3},"7":{"price":2}})");
  EXPECT_EQ(product("p2")["priceListIds"], Json::array());  // inactive products too
  EXPECT_EQ(product("p3")["priceListIds"], Json::parse("[5]"));  // one occurrence only
  EXPECT_EQ(product("p4")["priceListData"], Json::parse(R"({"7":1})"));
}

// ---------------------------------------------------------- money sources

TEST_F(ShopListsTest, TransferMovesMoneyAndRecordsTheOpenShift) {
  // One balance is stored as a text and the other as a number; the transfer has to calculate with
  // both.
  write_shop({{"mapSourceMoney", {{kCash, "1000"}, {kBank, 0}}}});
  const std::string shop = fx.session.shopId, owner = fx.session.ownerId;
  // Three shifts of the same employee tell the choice apart. "closed" is the latest but is closed,
  // "old" is open but earlier, and "new", which does not set isClosed at all, counts as open and
  // must receive the lines.
  insert("Shifts", {{"shiftId", "old"}, {"shopId", shop}, {"employeeId", owner}, {"isClosed", false},
                    {"createdAt", "2024-04-30T01:00:00.000Z"}});
  insert("Shifts", {{"shiftId", "new"}, {"shopId", shop}, {"employeeId", owner},
                    {"createdAt", "2024-04-30T02:00:00.000Z"}});
  insert("Shifts", {{"shiftId", "closed"}, {"shopId", shop}, {"employeeId", owner}, {"isClosed", true},
                    {"createdAt", "2024-04-30T03:00:00.000Z"}});

  // The amount is a text with blanks around it and equals the whole balance, so moving everything
  // down to zero is allowed.
  TJson r = fx.post("/shop/transferMoney", {{"fromSourceId", kCash}, {"toSourceId", kBank}, {"amount", " 1000 "}});
  ASSERT_TRUE(ok(r)) << r.dump();
  // The comparison is made on the text, so it also fixes the key order and that the balances are
  // now plain numbers: the text "1000" has become 0.
  EXPECT_EQ(r["mapSourceMoney"].dump(), "{\"" + kCash + "\":0,\"" + kBank + "\":1000}");
  EXPECT_EQ(shop_row()["mapSourceMoney"], r["mapSourceMoney"]);

  DbConn db = open_server_db(*fx.server);
  // The lines are selected by shop and not by shift, so a line written to one of the other shifts
  // would be found too.
  auto lines = select_rows(db, "ShiftLines", StoreQuery{.filters = {StoreFilter::Eq("shopId", shop)}});
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  std::vector<std::pair<std::string, double>> seen;
  for (const auto& l : *lines) {
    EXPECT_EQ(l["shiftId"], "new");
    EXPECT_EQ(l["action"], "Transfer_Money");
    seen.emplace_back(l["typeOfMoneyId"].get<std::string>(), l["amount"].get<double>());
  }
  // The query asks for no order, so the lines are sorted by amount, which puts the outgoing -1000
  // first.
  std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{{kCash, -1000}, {kBank, 1000}}));
}

TEST_F(ShopListsTest, TransferRefusals) {
  // The negative and the fractional balance are there to test how amounts are written in the
  // message: dots between thousands, a comma before decimals.
  write_shop({{"mapSourceMoney", {{kCash, -2000}, {kBank, 1234567.5}}}});
  struct Case {
    TJson body;
    std::string message;
  };
  const std::string validate = "Dữ liệu không hợp lệ";
  // The first four bodies are well formed and each fails its own rule with its own message. The
  // others fail on the value itself: zero, negative, a boolean, a word, a missing amount, or a
  // source id that is not a text.
  const std::vector<Case> cases = {
      {{{"fromSourceId", kCash}, {"toSourceId", kBank}, {"amount", 500}},
       "Số dư nguồn tiền chuyển đi (-2.000đ) không đủ để chuyển 500đ"},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}, {"amount", 2000000}},
       "Số dư nguồn tiền chuyển đi (1.234.567,5đ) không đủ để chuyển 2.000.000đ"},
      {{{"fromSourceId", kBank}, {"toSourceId", kBank}, {"amount", 1}},
       "Nguồn tiền chuyển đi và nguồn tiền nhận phải khác nhau"},
      {{{"fromSourceId", kBank}, {"toSourceId", "other"}, {"amount", 1}},
       "Một trong hai nguồn tiền không tồn tại trong shop"},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}, {"amount", 0}}, validate},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}, {"amount", -1}}, validate},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}, {"amount", true}}, validate},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}, {"amount", "ten"}}, validate},
      {{{"fromSourceId", kBank}, {"toSourceId", kCash}}, validate},
      {{{"fromSourceId", 1}, {"toSourceId", kCash}, {"amount", 1}}, validate},
  };
  for (const auto& c : cases) EXPECT_EQ(ms_of(fx.post("/shop/transferMoney", c.body)), c.message) << c.body.dump();
  // Nothing moved.
  EXPECT_EQ(shop_row()["mapSourceMoney"], Json::parse("{\"" + kCash + "\":-2000,\"" + kBank + "\":1234567.5}"));
}

TEST_F(ShopListsTest, SourceMoneyWriter) {
  const std::string shop = fx.session.shopId, owner = fx.session.ownerId;
  // The writer needs an open shift of this employee to attach its lines to; the lines are read
  // back by this id.
  insert("Shifts", {{"shiftId", "s1"}, {"shopId", shop}, {"employeeId", owner}});
  DbConn db = open_server_db(*fx.server);

  // Two changes of one source move it once, but are recorded apart; a null
  // amount counts 0 and keeps its null; a new source is added at the end.
  auto st = change_source_money_in_shop_settings(
      db, shop, owner, {{Json(kCash), Json(100)}, {Json(kCash), Json(-30)}, {Json(kBank), Json(nullptr)},
                        {Json("extra"), Json("2.5")}},
      "Assign_Money");
  ASSERT_TRUE(st) << st.error().text();
  auto row = select_row_by_pk(db, "Shops", shop);
  EXPECT_EQ((**row)["mapSourceMoney"].dump(), "{\"" + kCash + "\":70,\"" + kBank + "\":0,\"extra\":2.5}");
  auto lines = select_rows(db, "ShiftLines", StoreQuery{.filters = {StoreFilter::Eq("shiftId", "s1")}});
  ASSERT_TRUE(lines);
  // There is one line for each of the four changes, although they touch only three sources.
  ASSERT_EQ(lines->size(), 4u);
  int nulls = 0;
  for (const auto& l : *lines) nulls += l["amount"].is_null();
  EXPECT_EQ(nulls, 1);

  // A bad pair refuses the whole list; an empty list never reads the shop.
  for (const auto& bad : std::vector<std::pair<Json, Json>>{{Json(""), Json(1)},
                                                            {Json(nullptr), Json(1)},
                                                            {Json(kCash), Json("abc")},
                                                            {Json(kCash), Json("NaN")},
                                                            {Json(kCash), Json::array()}}) {
    // A valid change stands before the bad one, so the refusal shows that one bad pair fails the
    // list as a whole.
    auto r = apply_source_money_changes(db, shop, owner, {{Json(kBank), Json(5)}, bad}, "Assign_Money");
    ASSERT_FALSE(r) << bad.first.dump() << bad.second.dump();
    EXPECT_EQ(r.error().message(), "Nguồn tiền hoặc số tiền không hợp lệ.");
  }
  EXPECT_TRUE(apply_source_money_changes(db, "no-such-shop", owner, {}, "Assign_Money"));
  // The same unknown shop passes with an empty list just above; a single valid change is enough
  // for it to be looked up and reported missing.
  auto missing = apply_source_money_changes(db, "no-such-shop", "", {{Json(kCash), Json(1)}}, "Assign_Money");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "NOT_EXIST_SHOP");
}

// ------------------------------------------------------ marketing campaigns

TJson promotion(const std::string& code, TJson status = true) {
  // This is a complete body that is accepted as it stands, and the tests change one part of it at
  // a time. The limit and the web flag are sent as texts to show that such forms are accepted too.
  return {{"campName", "Giảm giá hè"},
          {"campType", "promotion"},
          {"discountType", "%"},
          {"discountValue", 10},
          {"status", status},
          {"promotionSetting",
           {{"code", code},
            {"requireMinAmount", 0},
            {"limitValue", "50000"},
            {"maxUse", 100},
            {"maxUsePerUser", 1},
            {"publicOnWeb", "false"},
            {"openedAt", nullptr},
            {"expiredAt", nullptr}}}};
}

TEST_F(ShopListsTest, CampaignsAddSwitchRemove) {
  TJson body = promotion("SALE", "true");
  // The next four members are not for the client to decide. The server makes its own campId,
  // starts active at true and noUsed at 0, and drops the member it does not know.
  body["campId"] = "mine";
  body["active"] = false;
  body["noUsed"] = 9;
  body["other"] = 1;
  TJson r = fx.post("/shop/addMarketingCamp", body);
  ASSERT_TRUE(ok(r)) << r.dump();
  ASSERT_EQ(r["marketingCamps"].size(), 1u);
  TJson camp = r["marketingCamps"][0];
  EXPECT_NE(camp["campId"], "mine");
  EXPECT_EQ(camp["active"], true);
  EXPECT_EQ(camp["noUsed"], 0);
  EXPECT_FALSE(camp.contains("other"));
  EXPECT_EQ(camp["status"], true);  // the text "true" is stored as a boolean
  // Unlike the status, this value keeps the form in which it was sent.
  EXPECT_EQ(camp["promotionSetting"]["limitValue"], "50000");

  // A switched-off campaign still holds its code; another case is another code.
  ASSERT_TRUE(ok(fx.put("/shop/changeStatusMarketingCamp", {{"campId", camp["campId"]}, {"status", "false"}})));
  // The switch also takes the text "false" and stores a boolean.
  EXPECT_EQ(fx.get("/shop/getMarketingCamp")["marketingCamps"][0]["status"], false);
  EXPECT_EQ(ms_of(fx.post("/shop/addMarketingCamp", promotion("SALE"))), "Trùng mã khuyến mãi");
  EXPECT_TRUE(ok(fx.post("/shop/addMarketingCamp", promotion("sale"))));

  // A removed campaign gives its code free and stays listed; removing twice is fine.
  ASSERT_TRUE(ok(fx.del("/shop/removeMarketingCamp", {{"campId", camp["campId"]}})));
  // The second removal finds the campaign still in the list, only marked inactive, so it succeeds
  // again.
  ASSERT_TRUE(ok(fx.del("/shop/removeMarketingCamp", {{"campId", camp["campId"]}})));
  EXPECT_TRUE(ok(fx.post("/shop/addMarketingCamp", promotion("SALE"))));
  // The three entries are the removed campaign, "sale" and the new "SALE". The removed one stays
  // first and keeps the status it was switched to earlier.
  TJson all = fx.get("/shop/getMarketingCamp")["marketingCamps"];
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["active"], false);
  EXPECT_EQ(all[0]["status"], false);

  for (const char* path : {"/shop/changeStatusMarketingCamp", "/shop/removeMarketingCamp"}) {
    // The path is compared with a std::string so that the characters are compared and not two
    // pointers. Both routes get the same body, and an unknown campId is answered like an invalid
    // one.
    TJson missing = fx.server->send(path == std::string("/shop/removeMarketingCamp") ? "DELETE" : "PUT", path,
                                    {{"campId", "nope"}, {"status", true}}, fx.token());
    EXPECT_EQ(missing, TJson::parse(R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})")) << path;
  }
}

TEST_F(ShopListsTest, CampaignRefusals) {
  // The body is taken by value, so each case changes its own copy. The pointer form reaches nested
  // members such as /promotionSetting/code.
  auto with = [](TJson body, const std::string& pointer, TJson value) {
    body[TJson::json_pointer(pointer)] = std::move(value);
    return body;
  };
  TJson no_discount = promotion("A");
  no_discount.erase("discountValue");
  TJson bad_setting = promotion("B");
  bad_setting["promotionSetting"].erase("maxUse");
  std::string name100;
  for (int i = 0; i < 100; ++i) name100 += "ộ";
  struct Case {
    TJson body;
    std::string message;  // empty: stored
  };
  const std::string validate = "Dữ liệu không hợp lệ";
  // A percentage of 0.5 or 101 is refused, while a fixed amount may even be negative, so the range
  // applies to percentages only. The code "C" is accepted at the third try, which shows that a
  // refused campaign does not hold its code. An optional member may be left out, as discountValue
  // is, but a null reminderSetting is refused. The birthday campaign is refused for its type, with
  // a message of its own.
  const std::vector<Case> cases = {
      {with(promotion("C"), "/discountValue", 0.5), validate},
      {with(promotion("C"), "/discountValue", 101), validate},
      {with(with(promotion("C"), "/discountType", "$"), "/discountValue", -10), ""},
      {no_discount, ""},
      {with(promotion("D"), "/reminderSetting", nullptr), validate},
      {with(promotion("E"), "/campName", name100), ""},
      {with(promotion("F"), "/campName", name100 + "o"), validate},
      {with(promotion("G"), "/status", "yes"), validate},
      {with(promotion("H"), "/campType", "other"), validate},
      {bad_setting, validate},
      {with(promotion("I"), "/promotionSetting/code", std::string(51, 'x')), validate},
      {with(promotion("J"), "/promotionSetting/publicOnWeb", 1), validate},
      {{{"campName", "Sinh nhật"}, {"campType", "birthday"}, {"discountType", "$"}, {"status", false},
        {"birthdaySetting", TJson::object()}},
       "Chưa hỗ trợ loại khuyến mãi này"},
  };
  for (const auto& c : cases) {
    TJson r = fx.post("/shop/addMarketingCamp", c.body);
    if (c.message.empty())
      EXPECT_TRUE(ok(r)) << c.body.dump() << " -> " << r.dump();
    else
      EXPECT_EQ(ms_of(r), c.message) << c.body.dump();
  }
  EXPECT_EQ(ms_of(fx.put("/shop/changeStatusMarketingCamp", {{"campId", "x"}, {"status", "no"}})), validate);
  EXPECT_EQ(ms_of(fx.del("/shop/removeMarketingCamp", {{"campId", 1}})), validate);
}

TEST_F(ShopListsTest, CampaignCapCountsOnlyLiveCampaigns) {
  Json camps = Json::array();
  // The entries are written straight into the row and hold only the members this test needs. All
  // of them are marked removed at first.
  for (int i = 0; i < 200; ++i)
    camps.push_back({{"campId", "c" + std::to_string(i)}, {"campType", "promotion"}, {"active", false}});
  write_shop({{"marketingCamps", camps}});
  // Two hundred removed campaigns leave room.
  TJson r = fx.post("/shop/addMarketingCamp", promotion("NEW"));
  ASSERT_TRUE(ok(r)) << r.dump();
  // The list itself may grow past 200, because removed entries stay in it without being counted.
  EXPECT_EQ(r["marketingCamps"].size(), 201u);

  for (auto& c : camps) c["active"] = true;
  // This replaces the whole list, so the campaign added above is gone and exactly 200 live ones
  // remain.
  write_shop({{"marketingCamps", camps}});
  EXPECT_EQ(ms_of(fx.post("/shop/addMarketingCamp", promotion("NEWER"))), "Tối đa 200 mục");
  TJson birthday = {{"campName", "SN"}, {"campType", "birthday"}, {"discountType", "$"}, {"status", true},
                    {"birthdaySetting", TJson::object()}};
  // This type is refused elsewhere as not supported. Here the full list is reported, so the count
  // is checked before that.
  EXPECT_EQ(ms_of(fx.post("/shop/addMarketingCamp", birthday)), "Tối đa 200 mục");
}

// ------------------------------------------------------------ list order

TEST_F(ShopListsTest, ReorderingLists) {
  // The three lists cover text ids, number ids and a list that is null.
  write_shop({{"productLabels",
               {{{"id", "a"}, {"label", "A"}, {"color", "red"}},
                {{"id", "b"}, {"label", "B"}, {"color", "blue"}},
                {{"id", "c"}, {"label", "C"}, {"color", "green"}}}},
              {"groupContacts", {{{"id", 1}, {"label", "Một"}}, {{"id", 2}, {"label", "Hai"}}}},
              {"productCategories", nullptr}});
  // The row is kept in a variable because the loop runs over a part of it, which must outlive the
  // loop. Number ids are written out as text so that both kinds can be compared in one way.
  auto ids_of = [&](const char* key) {
    std::vector<std::string> out;
    const Json row = shop_row();
    for (const auto& e : row[key]) out.push_back(e["id"].is_string() ? e["id"].get<std::string>() : e["id"].dump());
    return out;
  };
  const TJson reply_ok = TJson::parse(R"({"error":null})");
  EXPECT_EQ(fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "productLabels"}, {"sortedIds", {"c", "b", "a"}}}),
            reply_ok);
  EXPECT_EQ(ids_of("productLabels"), (std::vector<std::string>{"c", "b", "a"}));
  // The whole entry moves with its id; label and colour stay attached to it.
  EXPECT_EQ(shop_row()["productLabels"][0], Json::parse(R"({"id":"c","label":"C","color":"green"})"));
  // Named first (a repeat counts at its first place), unknown ids ignored,
  // the rest after in their old order.
  fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "productLabels"}, {"sortedIds", {"zz", "a", "b", "a"}}});
  // From c, b, a the request names a and then b. The unknown zz is skipped, the second a changes
  // nothing, and the unnamed c follows.
  EXPECT_EQ(ids_of("productLabels"), (std::vector<std::string>{"a", "b", "c"}));
  fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "productLabels"}, {"sortedIds", {"c"}}});
  EXPECT_EQ(ids_of("productLabels"), (std::vector<std::string>{"c", "a", "b"}));

  // The stored ids are numbers, yet the text " 2" finds the entry 2, since texts that read as
  // numbers are accepted here.
  EXPECT_EQ(fx.put("/shop/updateOrderGroupContacts", {{"sortedIds", {" 2", 1}}}), reply_ok);
  EXPECT_EQ(ids_of("groupContacts"), (std::vector<std::string>{"2", "1"}));

  EXPECT_EQ(fx.put("/shop/updateOrderProductCategories", {{"sortedIds", TJson::array()}}), reply_ok);
  // Ordering a list that is null stores an empty one in its place.
  EXPECT_EQ(shop_row()["productCategories"], Json::array());

  const std::string validate = "Dữ liệu không hợp lệ";
  // Only certain list names are accepted, and their case counts, as the next check shows with a
  // capital letter.
  EXPECT_EQ(ms_of(fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "orderLabels"}, {"sortedIds", TJson::array()}})),
            validate);
  EXPECT_EQ(ms_of(fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "ProductLabels"}, {"sortedIds", TJson::array()}})),
            validate);
  // Label ids must be texts, so a number is refused here, whereas group ids below must read as
  // numbers.
  EXPECT_EQ(ms_of(fx.put("/shop/updatePositionOfLabels", {{"nameLabel", "productLabels"}, {"sortedIds", {1}}})), validate);
  EXPECT_EQ(ms_of(fx.put("/shop/updateOrderProductCategories", {{"sortedIds", "a"}})), validate);
  EXPECT_EQ(ms_of(fx.put("/shop/updateOrderGroupContacts", {{"sortedIds", {"abc"}}})), validate);
  // A boolean is not taken for the number 1.
  EXPECT_EQ(ms_of(fx.put("/shop/updateOrderGroupContacts", {{"sortedIds", {true}}})), validate);
}

TEST(LooseEquality, NumbersAndNumberTexts) {
  struct Case {
    Json a, b;
    bool equal;
  };
  // A number and a text are equal when the text, without blanks around it, reads as the same
  // number, so 5 equals "5.0" but neither "5x" nor an empty text. Two texts must match exactly,
  // which is why "5" and " 5" differ. Null equals only null here, not 0, and true is not 1.
  const std::vector<Case> cases = {
      {5, 5.0, true},        {5, " 5 ", true},     {"5", 5, true},     {5, "5.0", true},   {5, "5x", false},
      {5, "", false},        {"5", "5", true},     {"5", " 5", false}, {nullptr, nullptr, true},
      {nullptr, 0, false},   {true, 1, false},     {Json::array({1}), Json::array({1}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(json_values_loosely_equal(c.a, c.b), c.equal) << c.a.dump() << " " << c.b.dump();
}

}  // namespace
}  // namespace mirel::test
