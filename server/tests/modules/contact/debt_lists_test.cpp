// GET /contact/debt and /contact/debtGoods over HTTP: who has an open debt
// (the money threshold, both directions, goods), the sort and paging with
// the count, and the query refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_rows_fixture.hpp"
#include "query_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::string> listed(ContactShop& shop, const std::string& path) {
  TJson answer = shop.get(path);
  EXPECT_TRUE(ok(answer)) << path << " " << answer.dump();
  return contact_ids_of(answer["contacts"]);
}

TEST(ContactDebtLists, ListOpenDebtsOfEitherDirectionAndRole) {
  ContactShop shop;
  seed_contacts(shop, {
                          contact_row(shop, "a-tiny", {{"debtFromBuyer", 0.0000005}}),  // below the threshold
                          contact_row(shop, "b-seller", {{"debtFromSeller", 0.000001}, {"isCustomer", false},
                                                         {"isSupplier", true}}),
                          contact_row(shop, "c-buyer", {{"debtFromBuyer", 120000}, {"lastTimePayBook",
                                                                                    time_text_of(kListBaseMillis)}}),
                          contact_row(shop, "d-owed", {{"debtFromBuyer", -5}, {"debtFromSeller", -7}}),
                          contact_row(shop, "e-goods", {{"debtGoodsFromBuyer", 0.25}}),
                          contact_row(shop, "f-goods", {{"debtGoodsFromSeller", 3}, {"debtFromSeller", 9}}),
                          contact_row(shop, "g-deleted", {{"debtFromBuyer", 9}, {"debtGoodsFromBuyer", 9},
                                                          {"active", false}}),
                          contact_row(shop, "h-foreign", {{"debtFromBuyer", 9}, {"shopId", "another-shop"}}),
                      });
  // Newest id first when no sort is asked for.
  TJson money = shop.get("/contact/debt");
  EXPECT_EQ(contact_ids_of(money["contacts"]), (std::vector<std::string>{"f-goods", "c-buyer", "b-seller"}));
  EXPECT_EQ(money["countTotal"], 3);
  EXPECT_EQ(listed(shop, "/contact/debtGoods"), (std::vector<std::string>{"f-goods", "e-goods"}));

  // The money list's rows carry the last pay-book time after the screen's
  // columns; the goods list's do not.
  const std::vector<std::string> money_keys = keys_of(money["contacts"][0]);
  EXPECT_EQ(money_keys.size(), 36u);
  EXPECT_EQ(money_keys.back(), "lastTimePayBook");
  EXPECT_EQ(money["contacts"][1]["lastTimePayBook"], time_text_of(kListBaseMillis));
  const std::vector<std::string> goods_keys = keys_of(shop.get("/contact/debtGoods")["contacts"][0]);
  EXPECT_EQ(goods_keys.size(), 35u);
  EXPECT_EQ(std::vector<std::string>(money_keys.begin(), money_keys.end() - 1), goods_keys);

  // The search text is matched as typed, not folded.
  EXPECT_EQ(listed(shop, "/contact/debt?textSearch=" + url_encode("khach c")), (std::vector<std::string>{"c-buyer"}));
  EXPECT_EQ(listed(shop, "/contact/debt?textSearch=" + url_encode("Khách")), std::vector<std::string>{});
}

TEST(ContactDebtLists, SortAndPageWithTheCount) {
  ContactShop shop;
  // 45 suppliers owed 1..45; the last five share 40 and differ by time.
  std::vector<Json> rows;
  for (int i = 1; i <= 45; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "s%02d", i);
    rows.push_back(contact_row(shop, id, {{"debtFromSeller", i <= 40 ? i : 40},
                                          {"updatedAt", time_text_of(kListBaseMillis + (i <= 40 ? 0 : i))}}));
  }
  seed_contacts(shop, rows);
  const std::string sorted = "/contact/debt?sortBy=debtFromSeller&sortType=";
  // Descending: the ties of 40 newest first, then s40 (oldest), then 39...
  TJson first = shop.get(sorted + "DESC&requireCount=no");
  EXPECT_EQ(first["countTotal"], 45);  // the first page counts anyway
  std::vector<std::string> ids = contact_ids_of(first["contacts"]);
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 7),
            (std::vector<std::string>{"s45", "s44", "s43", "s42", "s41", "s40", "s39"}));
  EXPECT_EQ(ids.back(), "s26");

  struct Case {
    std::string query;
    std::string first_id;  // "" for an empty page
    std::size_t size;
    TJson count;
  };
  const Case cases[] = {
      {"ASC&page=2&requireCount=no", "s21", 20, nullptr},
      {"ASC&page=3", "s44", 5, 45},  // 1..39, then the ties of 40 newest first
      {"ASC&page=4&requireCount=yes", "", 0, 45},
      {"ASC&page=1e300", "", 0, 45},  // a huge page is empty, still counted
      // Pages below 1 read the first rows, yet are no page index 0: only a
      // wanted count is made.
      {"ASC&page=-1e300&requireCount=no", "s01", 20, nullptr},
      {"ASC&page=0.5", "s01", 20, 45},
  };
  for (const Case& c : cases) {
    TJson answer = shop.get(sorted + c.query);
    ASSERT_TRUE(ok(answer)) << c.query << answer.dump();
    EXPECT_EQ(answer["contacts"].size(), c.size) << c.query;
    if (c.size) { EXPECT_EQ(answer["contacts"][0]["contactId"], c.first_id) << c.query; }
    EXPECT_EQ(answer["countTotal"], c.count) << c.query;
  }
  // A sort column without its direction is the id order.
  EXPECT_EQ(listed(shop, "/contact/debt?sortBy=debtFromSeller")[0], "s45");
  EXPECT_EQ(listed(shop, "/contact/debt?sortType=ASC")[0], "s45");
}

TEST(ContactDebtLists, RefuseBrokenQueries) {
  ContactShop shop;
  const std::pair<std::string, bool> cases[] = {
      {"/contact/debt?sortBy=lastTimePayBook&sortType=ASC", true},
      {"/contact/debtGoods?sortBy=lastTimePayBook&sortType=ASC", false},
      {"/contact/debtGoods?sortBy=debtGoodsFromBuyer&sortType=DESC", true},
      {"/contact/debt?sortBy=debtGoodsFromBuyer", false},
      {"/contact/debt?sortType=desc", false},
      {"/contact/debt?requireCount=maybe", false},
      {"/contact/debtGoods?page=x", false},
      {"/contact/debt?page=1e400", false},
      {"/contact/debt?unknown=1&page=2", true},
  };
  expect_accepted_or_validate(shop, cases);
}

}  // namespace
