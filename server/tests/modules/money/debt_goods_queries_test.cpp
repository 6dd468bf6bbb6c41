// The goods-debt reads through HTTP: a contact's balances with their
// products, the contact's entries, the contacts owing or owed one product
// (sides, order, pages, counts), the book over a period and one entry.
#include <fmt/format.h>

#include <functional>

#include "db_fixture.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/money/debt_goods_queries.hpp"
#include "paybook_fixture.hpp"
#include "query_plan.hpp"

namespace mirel::test {
namespace {

// Day and hour are padded to two digits, so goods_time(1, 16) is "2024-05-01T16:00:00.000Z" and
// the strings sort in time order. The default hour, 03:00Z, is 10:00 in UTC+7 and so falls on the
// same day in both.
std::string goods_time(int day, int hour = 3) { return fmt::format("2024-05-{:02}T{:02}:00:00.000Z", day, hour); }

std::vector<std::string> goods_ids(const TJson& reply, const char* key = "debtGoods") {
  std::vector<std::string> ids;
  // A reply without the list yields no ids, and a row without an id yields "", so a bad reply
  // shows up as a mismatch in the caller's comparison.
  for (const TJson& row : reply.value(key, TJson::array())) ids.push_back(row.value("debtGoodsId", ""));
  return ids;
}

// Adds a database connection of its own to the shop, so that entries can be stored with chosen
// times and states without going through the create route. The base is constructed first, which is
// what lets conn open the database of a server that already exists.
struct GoodsDebtShop : PayBookShop {
  DbConn conn = open_server_db(*server);

  // Name and SKU are derived from the id: "P1" gives "Vỏ P1" and "SKU-P1", the values the tests
  // compare with.
  void seed_product(const std::string& id) {
    insert("Products", {{"productId", id},
                        {"shopId", session.shopId},
                        {"productName", "Vỏ " + id},
                        {"skuCode", "SKU-" + id},
                        {"unit", "bình"},
                        {"unitBase", "bình"},
                        {"ratioToBaseUnit", 1},
                        {"active", true},
                        {"properties", {{{"key", "Loại"}, {"value", "12kg"}}}}});
  }

  // An entry written as the goods-debt writers leave it: stored, then the
  // contact's balances of the product recomputed. createdAt is the time.
  std::string book(const std::string& contact, const std::string& product, int type, double amount,
                   const std::string& time, const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"contactId", contact}, {"productId", product},
                   {"type", type},             {"amount", amount},     {"time", time},
                   {"createdAt", time},        {"aliveStatus", 1},     {"employeeId", session.ownerId}};
    // The extra fields go in last and win over the defaults. This is how a test books a closed
    // entry with aliveStatus 0 or one that belongs to another shopId.
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    auto stored = insert_row(conn, "DebtGoods", record);
    EXPECT_TRUE(stored);
    // EXPECT_TRUE records the failure without leaving the function, so this return is needed to
    // keep the empty result from being dereferenced below.
    if (!stored) return {};
    // The reads answer from debtAmount and isLatest, which the record above doesn't set. Without
    // this call the entry would have no balance to report.
    process_debt_goods_amount(conn, *stored);
    return stored->value("debtGoodsId", "");
  }
};

TEST(GoodsDebtReads, ContactBalancesWithTheirProducts) {
  GoodsDebtShop shop;
  for (const char* p : {"P1", "P2", "P3"}) shop.seed_product(p);
  const std::string c = shop.seed_contact("An"), other = shop.seed_contact("Bình");
  // P1 comes to 5 - 2 = 3 with the cancelled 7 left out, P2 to -4 because the shop borrowed, and
  // P3 to 1 - 1 = 0. The other contact's 9 of P1 must not reach these figures.
  const std::string lent = shop.book(c, "P1", 2, 5, goods_time(1));
  const std::string back = shop.book(c, "P1", 22, 2, goods_time(2));
  const std::string cancelled = shop.book(c, "P1", 2, 7, goods_time(3), {{"aliveStatus", 0}});
  const std::string owed = shop.book(c, "P2", 1, 4, goods_time(4));
  const std::string even1 = shop.book(c, "P3", 2, 1, goods_time(5));
  const std::string even2 = shop.book(c, "P3", 22, 1, goods_time(6));
  shop.book(other, "P1", 2, 9, goods_time(7));

  const TJson p2 = {{"productName", "Vỏ P2"}, {"variantImages", TJson::array()}, {"images", TJson::array()},
                    {"productId", "P2"},      {"ratioToBaseUnit", 1},     {"skuCode", "SKU-P2"},
                    {"unit", "bình"},         {"unitBase", "bình"},       {"properties", {{{"key", "Loại"}, {"value", "12kg"}}}}};
  // Newest first; P3 is even and left out; the cancelled entry moves nothing.
  TJson balances = shop.get("/debtGoods/infoToRecall?contactId=" + c);
  ASSERT_TRUE(ok(balances)) << balances.dump();
  ASSERT_EQ(balances["remainDebtGoodsBuyer"].size(), 2u) << balances.dump();
  EXPECT_EQ(balances["remainDebtGoodsBuyer"][0],
            TJson({{"debtAmount", -4}, {"productId", "P2"}, {"createdAt", goods_time(4)}, {"Product", p2}}));
  EXPECT_EQ(balances["remainDebtGoodsBuyer"][1]["debtAmount"], 3);
  EXPECT_EQ(balances["remainDebtGoodsBuyer"][1]["Product"]["productName"], "Vỏ P1");
  // A type or an orderId is checked but doesn't narrow the answer, and blanks around the number
  // are accepted. A type of 5 or an empty orderId is refused in the loop that follows.
  for (const std::string query : {"&type=1", "&type=%202%20", "&orderId=O1"})
    EXPECT_EQ(shop.get("/debtGoods/infoToRecall?contactId=" + c + query), balances) << query;
  for (const std::string& query : std::vector<std::string>{"", "?contactId=", "?contactId=" + c + "&type=5", "?contactId=" + c + "&orderId="})
    EXPECT_EQ(shop.get("/debtGoods/infoToRecall" + query), kValidate) << query;
  // An unknown contact is not an error here: the answer is a successful one with an empty list.
  EXPECT_EQ(shop.get("/debtGoods/infoToRecall?contactId=" + std::string(kUnknownId)),
            TJson({{"error", nullptr}, {"remainDebtGoodsBuyer", TJson::array()}}));

  // The contact's entries in every state, newest first, with the same balances.
  TJson list = shop.get("/debtGoods/listOfCustomer?contactId=" + c);
  ASSERT_TRUE(ok(list)) << list.dump();
  EXPECT_EQ(goods_ids(list), (std::vector{even2, even1, owed, cancelled, back, lent}));
  EXPECT_EQ(list["remainDebtGoods"], balances["remainDebtGoodsBuyer"]);
  // In this list the embedded product has no ratioToBaseUnit, while the balances do carry it.
  // Index 2 below is the P2 entry, after the two of P3.
  TJson list_product = p2;
  list_product.erase("ratioToBaseUnit");
  EXPECT_EQ(list["debtGoods"][2]["Product"], list_product);
  struct Page {
    const char* page;
    std::size_t rows;
  };
  // Pages below 1 fall back to the first and 1.9 is cut to 1, so all six entries come back. A page
  // past the end is empty, even when its number is too large for a 64-bit integer. The balances
  // don't depend on the page.
  for (const Page& k : {Page{"0", 6}, Page{"-3", 6}, Page{"1.9", 6}, Page{"2", 0}, Page{"99999999999999999999", 0}}) {
    TJson page = shop.get("/debtGoods/listOfCustomer?contactId=" + c + "&page=" + k.page);
    EXPECT_EQ(page["debtGoods"].size(), k.rows) << k.page;
    EXPECT_EQ(page["remainDebtGoods"], balances["remainDebtGoodsBuyer"]) << k.page;
  }
  for (const std::string& query : std::vector<std::string>{"", "?contactId=" + c + "&page=x", "?contactId=" + c + "&page=inf"})
    EXPECT_EQ(shop.get("/debtGoods/listOfCustomer" + query), kValidate) << query;
}

// The latest balance of each contact for one product, by side: type 2 the
// contacts who owe the shop, anything else those the shop owes.
TEST(GoodsDebtReads, RemainByProductSidesOrderPagesAndCounts) {
  GoodsDebtShop shop;
  shop.seed_product("P1");
  shop.seed_product("P2");
  std::vector<std::string> owing;  // oldest first
  // Each of the 23 contacts owes i + 1 of P1 and, an hour later, is owed 1 of P2. The newer P2
  // entry must not displace the P1 balance or change its side.
  for (int i = 0; i < 23; ++i) {
    const std::string c = shop.seed_contact(fmt::format("Khách {}", i));
    owing.push_back(shop.book(c, "P1", 2, i + 1, goods_time(1 + i, 1)));
    shop.book(c, "P2", 1, 1, goods_time(1 + i, 2));  // another product's side
  }
  // The contact's id was not kept in the loop, so it is read back from the entry.
  const std::string first_owing = shop.rows("DebtGoods", {StoreFilter::Eq("debtGoodsId", owing[0])})[0]["contactId"];
  // A later give-back of the first contact: its latest balance is now 1 - 3.
  const std::string turned = shop.book(first_owing, "P1", 22, 3, goods_time(25));
  // The first contact's balance is now -2, so the old entry is no longer its latest and leaves the
  // owing side, which drops from 23 to 22.
  owing.erase(owing.begin());
  const std::string c_owed = shop.seed_contact("Chi");
  const std::string owed = shop.book(c_owed, "P1", 1, 2, goods_time(24));
  const std::vector<std::string> newest(owing.rbegin(), owing.rend());
  // Only the end is clamped, so from must not exceed the size. With 22 ids, slice(newest, 20, 40)
  // gives the last two.
  auto slice = [](const std::vector<std::string>& ids, std::size_t from, std::size_t to) {
    return std::vector<std::string>(ids.begin() + from, ids.begin() + std::min(to, ids.size()));
  };
  struct Case {
    const char* query;
    std::vector<std::string> ids;
    TJson count;
  };
  // A page holds 20 rows, while countTotal counts the whole side: page 2 has two rows and still
  // reports 22, as does a page far past the end. A type of 2.9 is cut to 2, and requireCount=no
  // makes the count null. Without a sortType the newest come first.
  const std::vector<Case> cases = {
      {"", {turned, owed}, 2},
      {"&type=1", {turned, owed}, 2},
      {"&type=3", {turned, owed}, 2},
      {"&type=1&sortType=ASC", {owed, turned}, 2},
      {"&type=2", slice(newest, 0, 20), 22},
      {"&type=2.9&sortBy=time&sortType=DESC", slice(newest, 0, 20), 22},
      {"&type=2&page=2", slice(newest, 20, 40), 22},
      {"&type=2&page=2&requireCount=no", slice(newest, 20, 40), nullptr},
      {"&type=2&requireCount=yes&sortType=ASC", slice(owing, 0, 20), 22},
      {"&type=2&page=99999999999999999999", {}, 22},
  };
  for (const Case& k : cases) {
    TJson reply = shop.get(std::string("/debtGoods/remainByProduct?productId=P1") + k.query);
    ASSERT_TRUE(ok(reply)) << k.query << " " << reply.dump();
    EXPECT_EQ(goods_ids(reply), k.ids) << k.query;
    EXPECT_EQ(reply["countTotal"], k.count) << k.query;
  }
  TJson negative = shop.get("/debtGoods/remainByProduct?productId=P1");
  EXPECT_EQ(negative["debtGoods"][0]["debtAmount"], -2);
  EXPECT_EQ(negative["debtGoods"][1]["Contact"], TJson({{"phone", "0901234567"}, {"fullName", "Chi"}, {"contactId", c_owed}}));
  // Sort values are matched exactly: "ASC" is accepted above, but "asc" is refused, and so is
  // sorting by createdAt.
  for (const char* query : {"", "?productId=", "?productId=P1&sortBy=createdAt", "?productId=P1&sortType=asc",
                            "?productId=P1&requireCount=", "?productId=P1&type=abc", "?productId=P1&page=x"})
    EXPECT_EQ(shop.get(std::string("/debtGoods/remainByProduct") + query), kValidate) << query;
}

TEST(GoodsDebtReads, RecordOverAPeriodWithSearchPagesAndCounts) {
  GoodsDebtShop shop;
  shop.seed_product("P1");
  const std::string c = shop.seed_contact("An");
  std::vector<std::string> newest;  // 22 entries of 2024-05-03, newest first
  // Entry i is booked at hour i and put in front, so newest[k] is hour 21 - k. The entry with
  // "gas" has i = 5 and ends up at newest[16].
  for (int i = 0; i < 22; ++i)
    newest.insert(newest.begin(), shop.book(c, "P1", i % 2 ? 22 : 2, 1, fmt::format("2024-05-03T{:02}:00:00.000Z", i),
                                            {{"textSearch", i == 5 ? "an vo gas" : "an"}}));
  // 2024-05-02 at midnight in UTC+7 is 2024-05-01T17:00Z.
  const std::string before = shop.book(c, "P1", 2, 1, goods_time(1, 16));
  const std::string after = shop.book(c, "P1", 2, 1, goods_time(1, 18), {{"aliveStatus", 0}});
  const std::string later = shop.book(c, "P1", 2, 1, goods_time(9));
  const std::string gas = newest[16];
  // Newest first: 1 + 22 + 1 + 1 = 25 entries, so the second page holds the last five.
  std::vector<std::string> all = {later};
  all.insert(all.end(), newest.begin(), newest.end());
  all.push_back(after);
  all.push_back(before);
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    TJson count;
  };
  // Both ends are inclusive: an end at 02:00Z still takes newest[19], the entry of hour 2. A time
  // without a zone is read as UTC+7, so 2024-05-02T01:00:00 is 18:00Z on May 1 and just takes in
  // the closed entry. A search text of blanks filters nothing.
  const std::vector<Case> cases = {
      {"", {all.begin(), all.begin() + 20}, 25},
      {"?page=2", {all.begin() + 20, all.end()}, 25},
      {"?page=2&requireCount=no", {all.begin() + 20, all.end()}, nullptr},
      {"?page=99999999999999999999", {}, 25},
      {"?startTime=2024-05-02&endTime=2024-05-03T02:00:00.000Z", {newest[19], newest[20], newest[21], after}, 4},
      {"?endTime=2024-05-02", {before}, 1},
      {"?endTime=2024-05-02T01:00:00", {after, before}, 2},
      {"?textSearch=vo%20gas", {gas}, 1},
      {"?textSearch=%20%20&startTime=2024-05-09", {later}, 1},
  };
  for (const Case& k : cases) {
    TJson reply = shop.get("/debtGoods/record" + k.query);
    ASSERT_TRUE(ok(reply)) << k.query << " " << reply.dump();
    EXPECT_EQ(goods_ids(reply), k.ids) << k.query;
    EXPECT_EQ(reply["countTotal"], k.count) << k.query;
  }
  TJson first = shop.get("/debtGoods/record?startTime=2024-05-09");
  EXPECT_EQ(first["debtGoods"][0]["Contact"], TJson({{"phone", "0901234567"}, {"fullName", "An"}, {"contactId", c}}));
  EXPECT_EQ(first["debtGoods"][0]["Product"]["ratioToBaseUnit"], 1);
  // Empty parameters are refused rather than taken as absent, unlike the search text of two blanks
  // above.
  for (const char* query : {"?startTime=abc", "?endTime=", "?textSearch=", "?requireCount=", "?page=x"})
    EXPECT_EQ(shop.get(std::string("/debtGoods/record") + query), kValidate) << query;
}

TEST(GoodsDebtReads, DetailOfALiveAndADeadEntry) {
  GoodsDebtShop shop;
  shop.seed_product("P1");
  const std::string c = shop.seed_contact("An", {{"debtFromBuyer", 10}});
  // The same payments are stored on a debt and on a hand-back. The debt of type 2 answers an empty
  // list, and the hand-back of type 22 answers them as stored.
  const TJson paid = TJson::array({{{"debtGoodsId", "x"}, {"amount", 1}}});
  const std::string live = shop.book(c, "P1", 2, 5, goods_time(1), {{"historyPay", to_json(paid)}});
  const std::string dead = shop.book(c, "P1", 22, 1, goods_time(2), {{"historyPay", to_json(paid)}, {"aliveStatus", 0}});
  const std::string foreign = shop.book(c, "P1", 2, 1, goods_time(3), {{"shopId", "another-shop"}});

  TJson reply = shop.get("/debtGoods/detail/" + live);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  ASSERT_EQ(reply.size(), 2u);
  const TJson& entry = reply["debtGoods"];
  EXPECT_EQ(entry["debtGoodsId"], live);
  EXPECT_EQ(entry["debtAmount"], 5);
  EXPECT_EQ(entry["historyPay"], TJson::array());  // a debt answers no payments
  // Here the contact carries its two debt totals, which the lists of the other reads leave out.
  EXPECT_EQ(entry["Contact"], TJson({{"phone", "0901234567"},
                                     {"fullName", "An"},
                                     {"contactId", c},
                                     {"debtFromSeller", 0},
                                     {"debtFromBuyer", 10}}));
  EXPECT_EQ(entry["Product"]["skuCode"], "SKU-P1");

  TJson closed = shop.get("/debtGoods/detail/" + dead);
  ASSERT_TRUE(ok(closed)) << closed.dump();
  EXPECT_EQ(closed["debtGoods"]["aliveStatus"], 0);
  EXPECT_EQ(closed["debtGoods"]["historyPay"], paid);

  // An entry of another shop gets the same answer as an id that doesn't exist, so the reply
  // doesn't reveal that it is there.
  for (const std::string& id : {foreign, std::string(kUnknownId)})
    EXPECT_EQ(shop.get("/debtGoods/detail/" + id), refusal("Không tồn tại khoản nợ")) << id;
}

// Each read walks only its contact's, its product's or its period's entries:
// planned by SQLite alone, an order by time takes (shopId, time) and walks
// the shop's whole book.
TEST(GoodsDebtReads, ReadsWalkTheirOwnIndex) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  struct Case {
    const char* what;
    std::function<Result<Json>()> read;
    // The order matters, as plans[i] is compared with the i-th recorded statement.
    std::vector<std::string> plans;  // of each statement on DebtGoods, in order
  };
  const Json contact = {{"contactId", "c1"}};
  // The lambdas hold db, session and contact by reference, so those must stay declared before this
  // array. Two reads expect two statements: the entries and the balances for a contact, the page
  // and its count for a product. The record turns the count off and expects one, bound by shopId
  // alone because no period is given.
  const Case cases[] = {
      {"infoToRecall",
       [&] { return goods_debt_info_to_recall(db.conn, session, contact); },
       {"SEARCH DebtGoods USING INDEX DebtGoods_shopId_contactId_isLatest (shopId=? AND contactId=? AND isLatest=?)"}},
      {"listOfCustomer",
       [&] { return list_customer_debt_goods(db.conn, session, contact); },
       {"SEARCH DebtGoods USING INDEX DebtGoods_shopId_contactId (shopId=? AND contactId=?)",
        "SEARCH DebtGoods USING INDEX DebtGoods_shopId_contactId_isLatest (shopId=? AND contactId=? AND isLatest=?)"}},
      {"remainByProduct",
       [&] { return list_goods_remain_by_product(db.conn, session, Json{{"productId", "p1"}, {"type", "2"}}); },
       {"SEARCH DebtGoods USING INDEX DebtGoods_shopId_productId_isLatest (shopId=? AND productId=? AND isLatest=?)",
        "SEARCH DebtGoods USING INDEX DebtGoods_shopId_productId_isLatest (shopId=? AND productId=? AND isLatest=?)"}},
      {"record without a period",
       [&] { return debt_goods_record(db.conn, session, Json{{"textSearch", "an"}, {"requireCount", "no"}}); },
       {"SEARCH DebtGoods USING INDEX DebtGoods_shopId_time (shopId=?)"}},
  };
  for (const Case& c : cases) {
    // Has to exist before the read runs in order to record its statements. A new one for each case
    // keeps the statements of the previous read out of the count.
    TableStatements statements(db.conn, "DebtGoods");
    ASSERT_TRUE(c.read()) << c.what;
    // An extra statement on the table fails here even if the expected ones are well planned, and
    // the equal sizes make the indexing below valid.
    ASSERT_EQ(statements.sql().size(), c.plans.size()) << c.what;
    for (std::size_t i = 0; i < c.plans.size(); ++i) {
      const std::string plan = query_plan(db.conn, statements.sql()[i]);
      // A substring is enough, since the plan may list other steps too. The closing bracket in the
      // expected text pins the bound columns, so an index used with fewer of them doesn't match.
      EXPECT_NE(plan.find(c.plans[i]), std::string::npos) << c.what << "\n" << statements.sql()[i] << "\n" << plan;
    }
  }
}

}  // namespace
}  // namespace mirel::test
