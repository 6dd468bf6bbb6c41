// Goods-debt entries recorded by hand through HTTP: create with its stock
// check and the listeners' stock moves, and the note update.
#include "goods_entries_fixture.hpp"

namespace mirel::test {
namespace {


// The body arrives by value, so the base a test shares between its cases stays as it was. Keys in
// changes replace or join those of the copy and none can be dropped, which is why a missing
// product is written as productId "".
TJson with_changes(TJson body, const TJson& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
  return body;
}

TEST(DebtGoodsEntries, CreateLendsFromTheStockAndRecomputesTheBalances) {
  GoodsShop shop;
  std::string c = shop.seed_contact("Nguyễn Văn An");
  std::string p = shop.seed_product("Vỏ bình", 5);
  // The type and the amount go in as strings and come back as the numbers 2 and 2.5, so this body
  // also covers the parsing of both. The referFromId "X" is there to be ignored: the stored entry
  // has null.
  TJson reply = shop.post("/debtGoods/create", {{"contactId", c},
                                                {"productId", p},
                                                {"type", "2"},
                                                {"amount", "2.5"},
                                                {"accessToWareHouse", true},
                                                {"time", kDay},
                                                {"note", "Cho mượn vỏ"},
                                                {"referFromId", "X"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& entry = reply["debtGoods"];
  EXPECT_EQ(entry["amount"], 2.5);
  EXPECT_EQ(entry["type"], 2);
  EXPECT_EQ(entry["debtAmount"], 2.5);
  EXPECT_EQ(entry["isLatest"], false);  // as inserted, before the recomputation
  EXPECT_TRUE(entry["referFromId"].is_null());
  EXPECT_EQ(entry["contactName"], "Nguyễn Văn An");
  EXPECT_EQ(entry["employeeId"], shop.session.ownerId);
  // The search text is the contact's name, phone, note and amount, lower-cased and stripped of
  // Vietnamese accents. The amount 2.5 loses its point and becomes "25".
  EXPECT_EQ(entry["textSearch"], "nguyen van an 0901234567 cho muon vo 25");
  // The customer is read after the listeners and before the recomputation.
  EXPECT_EQ(number_of(to_json(reply["customer"]), "debtGoodsFromBuyer"), 0);

  // The reply holds the row as it was inserted, so the entry is read again here to see what the
  // recomputation wrote. isLatest has turned true, and the contact and the product both carry 2.5.
  const std::string id = entry["debtGoodsId"];
  EXPECT_EQ(shop.goods(id)["isLatest"], true);
  EXPECT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 2.5);
  EXPECT_EQ(shop.row("Products", p)["debtGoodsFromBuyer"], 2.5);
  EXPECT_EQ(shop.stock(p), 2.5);
  auto moves = shop.movements();
  // This must stop the test on a mismatch, because the next line indexes the first movement.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["type"], 0);  // goods out
}

TEST(DebtGoodsEntries, CreateRefusalsLeaveNothingBehind) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string gone = shop.seed_contact("Bình", {{"active", false}});
  std::string p = shop.seed_product("Vỏ", 5);
  std::string untracked = shop.seed_product("Két", 0, {{"enableInventory", false}});
  // A stock of 50 would cover the amount of 1, so the refusal of this product can come only from
  // its being inactive.
  std::string retired = shop.seed_product("Cũ", 50, {{"active", false}});
  // Lending 1 out of a stock of 5 passes the stock check. Each case then alters one field, which
  // ties its answer to that field.
  const TJson base = {{"contactId", c},         {"productId", p}, {"type", 2}, {"amount", 1},
                      {"accessToWareHouse", true}, {"time", kDay}};
  struct Case {
    const char* name;
    TJson changes;
    TJson answer;
  };
  // Zero has a message of its own while a negative or infinite amount fails validation. The
  // untracked product has a stock of 0, so lending 1 is refused although its enableInventory is
  // false.
  const std::vector<Case> cases = {
      {"zero amount", {{"amount", 0}}, refusal("Số tiền không hợp lệ")},
      {"negative amount", {{"amount", -1}}, kValidate},
      {"infinite amount", {{"amount", "inf"}}, kValidate},
      {"hand-back type", {{"type", 3}}, kValidate},
      {"eleven minutes ahead", {{"time", minutes_from_now(11)}}, kValidate},
      {"stock flag as a word", {{"accessToWareHouse", "yes"}}, kValidate},
      {"no product", {{"productId", ""}}, kValidate},
      {"inactive contact", {{"contactId", gone}}, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {"inactive product", {{"productId", retired}}, refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa")},
      {"lending beyond the stock", {{"amount", 6}}, kOutOfStock},
      {"untracked stock still counted", {{"productId", untracked}}, kOutOfStock},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.post("/debtGoods/create", with_changes(base, k.changes)), k.answer) << k.name;
  // One check after the loop covers all the cases: a single entry, stock change or movement left
  // by any of them would show here.
  EXPECT_EQ(shop.count("DebtGoods"), 0);
  EXPECT_EQ(shop.stock(p), 5);
  EXPECT_TRUE(shop.movements().empty());
}

TEST(DebtGoodsEntries, CreateChecksStockOnlyWhenLendingFromIt) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string p = shop.seed_product("Vỏ", 5);
  // Type, amount and stock flag are left out on purpose, so every case has to state them.
  const TJson base = {{"contactId", c}, {"productId", p}, {"time", kDay}};
  struct Case {
    const char* name;
    TJson changes;
    double stock_after;
  };
  // The cases share one shop and must run in this order, since stock_after is a running figure: 5
  // - 5 = 0, then 0 + 6 = 6, then 6 twice because the flag is off. Lending 9 against a stock of 6
  // passes for the same reason. The flag is accepted as a boolean or as "true" and "false".
  const std::vector<Case> cases = {
      {"lending the whole stock", {{"type", 2}, {"amount", 5}, {"accessToWareHouse", true}}, 0},
      {"borrowing into the stock", {{"type", 1}, {"amount", 6}, {"accessToWareHouse", "true"}}, 6},
      {"lending outside the stock", {{"type", 2}, {"amount", 9}, {"accessToWareHouse", "false"}}, 6},
      {"nine minutes ahead",
       {{"type", 1}, {"amount", 1}, {"accessToWareHouse", false}, {"time", minutes_from_now(9)}},
       6},
  };
  for (const Case& k : cases) {
    shop.create_goods(with_changes(base, k.changes));
    EXPECT_EQ(shop.stock(p), k.stock_after) << k.name;
  }
  EXPECT_EQ(shop.count("DebtGoods"), 4);
  // Two of the four entries touch the stock, the first lending and the first borrowing, and each
  // leaves one movement.
  EXPECT_EQ(shop.movements().size(), 2u);
  // 5 and 9 lent, 6 and 1 borrowed: the contact owes 7.
  EXPECT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 7);
}

TEST(DebtGoodsEntries, UpdateChangesTheNoteAndKeepsOldWordsSearchable) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string p = shop.seed_product("Vỏ", 5);
  std::string id = shop.create_goods(
      {{"contactId", c}, {"productId", p}, {"type", 1}, {"amount", 3}, {"accessToWareHouse", false}, {"time", kDay},
       {"note", "bình gas"}});
  const Json before = shop.goods(id);

  // The amount of 99 is sent to show that the route ignores it: the entry keeps 3, and its balance
  // stays -3 because type 1 counts against the shop.
  TJson reply = shop.put("/debtGoods/update",
                         {{"debtGoodsId", id}, {"note", ""}, {"noteImages", {"a.jpg"}}, {"amount", 99}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["customer"]["contactId"], c);
  Json after = shop.goods(id);
  EXPECT_EQ(after["note"], "");
  EXPECT_EQ(after["noteImages"], Json::array({"a.jpg"}));
  // The words come from the note stored before this update, so "binh gas" can still be found
  // although the note is now empty.
  EXPECT_EQ(after["textSearch"], "an 0901234567 binh gas 3");
  EXPECT_EQ(after["amount"], 3);
  EXPECT_EQ(after["debtAmount"], -3);
  EXPECT_EQ(after["isLatest"], true);

  // The row is written directly with a false search text and an old updatedAt, so that the next
  // update has to replace both to pass. That update sends the id alone, and the images it doesn't
  // mention stay.
  shop.set("DebtGoods", "debtGoodsId", id, {{"textSearch", "x"}, {"updatedAt", "2024-01-01T00:00:00.000Z"}});
  ASSERT_TRUE(ok(shop.put("/debtGoods/update", {{"debtGoodsId", id}})));
  after = shop.goods(id);
  EXPECT_EQ(after["textSearch"], "an 0901234567 3");  // the old note is "" now
  EXPECT_NE(after["updatedAt"], "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(after["noteImages"], Json::array({"a.jpg"}));
}

TEST(DebtGoodsEntries, UpdateRefusesHandBacksAndUnknownEntries) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string gone = shop.seed_contact("Bình", {{"active", false}});
  std::string p = shop.seed_product("Vỏ", 5);
  // Type 22 is a hand-back, which this route answers as if no such debt existed.
  std::string hand_back = shop.seed_goods(c, p, 22, 1, {{"note", "cũ"}});
  std::string closed = shop.seed_goods(gone, p, 2, 1, {{"aliveStatus", 0}});
  const TJson not_exist = refusal("Không tồn tại khoản nợ");
  // The number sent as a note is aimed at an entry that does accept notes, as the end of the test
  // shows, so the refusal is due to the value and not to the entry.
  const std::vector<RouteCase> cases = {
      {"hand-back", "/debtGoods/update", {{"debtGoodsId", hand_back}, {"note", "x"}}, not_exist},
      {"unknown", "/debtGoods/update", {{"debtGoodsId", kUnknownId}}, not_exist},
      {"no id", "/debtGoods/update", {{"note", "x"}}, kValidate},
      {"note of a number", "/debtGoods/update", {{"debtGoodsId", closed}, {"note", 5}}, kValidate},
  };
  for (const RouteCase& k : cases) EXPECT_EQ(shop.put(k.route, k.body), k.answer) << k.name;
  EXPECT_EQ(shop.goods(hand_back)["note"], "cũ");

  // A closed entry of a deactivated contact still takes a note.
  TJson reply = shop.put("/debtGoods/update", {{"debtGoodsId", closed}, {"note", "đóng"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["customer"]["contactId"], gone);
  EXPECT_EQ(shop.goods(closed)["note"], "đóng");
}

}  // namespace
}  // namespace mirel::test
