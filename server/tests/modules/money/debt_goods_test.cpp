// The goods-debt book: running balances per contact and product in (time,
// createdAt, debtGoodsId) order, the isLatest marker, the contact's and the
// product's totals and the contact's summary per product.
#include <gtest/gtest.h>

#include <map>

#include "modules/money/debt_goods.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

class GoodsDebt : public MoneyBooks {
 protected:
  void SetUp() override {
    MoneyBooks::SetUp();
    for (const char* id : {"P1", "P2", "P3"})
      insert("Products", Json{{"productId", id},
                              {"shopId", "S"},
                              {"productName", std::string("Hàng ") + id},
                              {"skuCode", std::string("SKU-") + id},
                              {"active", true},
                              {"properties", {{{"key", "Màu"}, {"value", "Đỏ"}, {"id", 1}}}}});
  }

  // An entry stored as given (createdAt fixed) and recomputed.
  Json book(const char* id, int type, Json amount, const char* time, const char* product = "P1",
            const char* created = kCreated, int alive = 1) {
    Json stored = insert("DebtGoods", Json{{"debtGoodsId", id},
                                           {"shopId", "S"},
                                           {"contactId", "C1"},
                                           {"productId", product},
                                           {"type", type},
                                           {"amount", amount},
                                           {"time", time},
                                           {"createdAt", created},
                                           {"aliveStatus", alive}});
    EXPECT_EQ(stderr_of([&] { process_debt_goods_amount(conn, stored); }), "");
    return stored;
  }

  // id -> (balance, isLatest)
  std::map<std::string, std::pair<Json, bool>> book_state() {
    std::map<std::string, std::pair<Json, bool>> out;
    for (const Json& r : rows("DebtGoods")) out[r["debtGoodsId"]] = {r["debtAmount"], r["isLatest"].get<bool>()};
    return out;
  }
  using State = std::map<std::string, std::pair<Json, bool>>;
};

TEST_F(GoodsDebt, BalancesAndLatestMarkerFollowTheChain) {
  book("g1", 2, 5, kT2);
  EXPECT_EQ(book_state(), (State{{"g1", {5, true}}}));
  EXPECT_EQ(contact()["infoDebtGoods"], Json::parse(R"({"P1": {"debtAmount": 5, "productName": "Hàng P1",
                "properties": [{"key": "Màu", "value": "Đỏ", "id": 1}], "skuCode": "SKU-P1"}})"));

  book("g0", 22, 2, kT1);                                       // dated before: g1 is rewritten and stays latest
  book("g2", 7, 100, kT3);                                      // a type outside the book moves nothing
  book("g3", 2, "abc", kT3, "P1", "2024-04-06T00:00:00.000Z");  // an unreadable amount counts as 0
  EXPECT_EQ(book_state(), (State{{"g0", {-2, false}}, {"g1", {3, false}}, {"g2", {3, false}}, {"g3", {3, true}}}));
  EXPECT_EQ(contact()["debtGoodsFromBuyer"], 3);
  EXPECT_EQ(row("Products", "P1")["debtGoodsFromBuyer"], 3);
}

TEST_F(GoodsDebt, EntriesOfTheSameMillisecondAreOrderedById) {
  // "z" and "m" share time and creation stamp: the chain takes "m" first.
  book("z", 2, 3, kT1);
  book("m", 2, 5, kT1);
  EXPECT_EQ(book_state(), (State{{"m", {5, false}}, {"z", {8, true}}}));
  // A later entry starts from the last of the tie, not from either one.
  book("e", 2, 1, kT2);
  EXPECT_EQ(book_state(), (State{{"e", {9, true}}, {"m", {5, false}}, {"z", {8, false}}}));
  // Changing the first of the tie walks the second.
  ASSERT_TRUE(update_rows(conn, "DebtGoods", Json{{"amount", 6}}, {StoreFilter::Eq("debtGoodsId", "m")}));
  process_debt_goods_amount(conn, row("DebtGoods", "m"));
  EXPECT_EQ(book_state(), (State{{"e", {10, true}}, {"m", {6, false}}, {"z", {9, false}}}));
  EXPECT_EQ(contact()["debtGoodsFromBuyer"], 10);
}

TEST_F(GoodsDebt, DeadNewestEntryCarriesTheBalance) {
  book("a", 2, 4, kT1);
  book("b", 2, 10, kT2, "P1", kCreated, 0);
  EXPECT_EQ(book_state(), (State{{"a", {4, false}}, {"b", {4, true}}}));
}

TEST_F(GoodsDebt, TotalsAndSummaryOverProducts) {
  book("p1", 2, 3, kT1, "P1");
  book("p2", 1, 2, kT1, "P2");
  book("p3", 2, 1, kT1, "P3");
  const Json c = contact();
  EXPECT_EQ(c["debtGoodsFromBuyer"], 4);
  EXPECT_EQ(c["debtGoodsFromSeller"], 2);
  EXPECT_EQ(row("Products", "P2")["debtGoodsFromSeller"], 2);
  std::vector<std::string> keys;
  for (const auto& [key, value] : c["infoDebtGoods"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"P1", "P2", "P3"}));

  // P1 back to exactly 0: its key goes and the last key takes its place.
  book("back", 22, 3, kT2, "P1");
  keys.clear();
  const Json summary = contact()["infoDebtGoods"];
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"P3", "P2"}));
  EXPECT_EQ(contact()["debtGoodsFromBuyer"], 1);

  // Deleting the only entry of P2: nothing is walked, the totals drop it.
  const Json only = row("DebtGoods", "p2");
  ASSERT_TRUE(delete_rows(conn, "DebtGoods", {StoreFilter::Eq("debtGoodsId", "p2")}));
  process_debt_goods_amount(conn, only);
  EXPECT_EQ(contact()["debtGoodsFromSeller"], 0);
  EXPECT_EQ(row("Products", "P2")["debtGoodsFromSeller"], 0);
  EXPECT_FALSE(contact()["infoDebtGoods"].contains("P2"));

  // An inactive product is still summarised (read by its key).
  ASSERT_TRUE(update_rows(conn, "Products", Json{{"active", false}}, {StoreFilter::Eq("productId", "P3")}));
  book("p3b", 2, 1, kT2, "P3");
  EXPECT_EQ(contact()["infoDebtGoods"]["P3"]["debtAmount"], 2);
}

TEST_F(GoodsDebt, WriterStartsFromTheEntryAtOrBeforeItsTime) {
  book("old", 2, 4, "2024-05-01T03:00:00.000Z");
  auto written = write_debt_goods(conn,
                                  Json{{"contactId", "C1"},
                                       {"productId", "P1"},
                                       {"amount", 2},
                                       {"type", 2},
                                       {"time", "2024-05-01 10:00:00"},
                                       {"note", "Thu hồi"}},
                                  contact(), "S", "E1");
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ((*written)["time"], "2024-05-01T03:00:00.000Z");
  EXPECT_EQ((*written)["debtAmount"], 6);  // the entry at the same time counts
  EXPECT_EQ((*written)["aliveStatus"], 1);
  EXPECT_EQ((*written)["isLatest"], false);
  EXPECT_EQ((*written)["contactName"], "Nguyễn Văn An");
  EXPECT_EQ((*written)["textSearch"], "nguyen van an 0901234567 thu hoi 2");
}

TEST_F(GoodsDebt, FailedRecomputationIsOnlyLogged) {
  const Json entry = insert("DebtGoods", Json{{"debtGoodsId", "x"},
                                              {"shopId", "S"},
                                              {"contactId", "C1"},
                                              {"productId", "P1"},
                                              {"type", 2},
                                              {"amount", 1},
                                              {"time", kT1}});
  ASSERT_TRUE(conn.exec("DROP TABLE Products"));
  const std::string log = stderr_of([&] { process_debt_goods_amount(conn, entry); });
  EXPECT_EQ(log.rfind("processDebtAmount (debtGoods): ", 0), 0u) << log;
}

}  // namespace
