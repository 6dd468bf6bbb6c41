// The picking lists over HTTP: pre-ordered goods, ingredients and toppings
// with the count of the product entries that use each topping.
#include <gtest/gtest.h>

#include "modules/product/product_list_query.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Ids = std::vector<std::string>;

// The expected columns as plain strings, in their declared order, so that comparing them with
// keys_of checks the order of the members as well as their names.
const Ids kDetailKeys(kProductDetailColumns.begin(), kProductDetailColumns.end());

TEST(PickingListsHttp, PreOrderListShowsReservedGoodsLargestFirst) {
  ProductListShop shop;
  // A shop without products gets an empty array, not a null or a missing member.
  for (const char* path : {"/product/listPreOrder", "/product/listIngredient"})
    EXPECT_EQ(shop.get(path), (TJson{{"error", nullptr}, {"products", TJson::array()}})) << path;

  shop.seed("zero", {{"noReservation", 0}});
  // Together with "just" this pins the lower bound: 0.001 still counts as nothing reserved, 0.002
  // is listed. A null reservation is left out like a zero.
  shop.seed("tiny", {{"noReservation", 0.001}});
  shop.seed("unset", {{"noReservation", nullptr}});
  shop.seed("just", {{"noReservation", 0.002}});
  shop.seed("five-old", {{"noReservation", 5}, {"textSearch", "ao so mi"}});
  shop.seed("five-new", {{"noReservation", 5}});
  // The removed and the foreign row hold the largest reservation, 9, so either would come first if
  // it were let in.
  shop.seed("gone", {{"noReservation", 9}, {"active", false}});
  shop.seed("foreign", {{"noReservation", 9}, {"shopId", kOtherShopId}});

  TJson answer = shop.get("/product/listPreOrder");
  EXPECT_EQ(keys_of(answer), (Ids{"error", "products"}));
  EXPECT_EQ(keys_of(answer["products"][0]), kDetailKeys);
  // The two rows with 5 tie, and the newer one goes first.
  EXPECT_EQ(shop.ids("/product/listPreOrder"), (Ids{"five-new", "five-old", "just"}));
  // The search text is sought as it came: capitals and accents find nothing.
  EXPECT_EQ(shop.ids("/product/listPreOrder?textSearch=ao"), Ids{"five-old"});
  // The stored text is "ao so mi". This query differs only in case and the next only in the
  // accent, since %C3%A1 is the UTF-8 form of "á".
  EXPECT_EQ(shop.ids("/product/listPreOrder?textSearch=AO"), Ids{});
  EXPECT_EQ(shop.ids("/product/listPreOrder?textSearch=%C3%A1o"), Ids{});

  // The 25 rows with a reservation of 1 belong between the two fives and the 0.002 of "just",
  // which makes 28 in all. The expected order relies on seed_many returning its ids newest first.
  Ids all = shop.seed_many("r", 25, {{"noReservation", 1}});
  all.insert(all.begin(), {"five-new", "five-old"});
  all.push_back("just");
  expect_product_pages(shop, "/product/listPreOrder", all);

  expect_session_and_query_refusals(shop, "/product/listIngredient");
}

TEST(PickingListsHttp, IngredientListIsTheShopsIngredientsRecentFirst) {
  ProductListShop shop;
  shop.seed("salt", {{"isIngredient", true}, {"textSearch", "muoi"}});
  shop.seed("sugar", {{"isIngredient", true}, {"textSearch", "duong"}});
  shop.seed("plain");
  shop.seed("gone", {{"isIngredient", true}, {"active", false}});
  shop.seed("foreign", {{"isIngredient", true}, {"shopId", kOtherShopId}});
  EXPECT_EQ(shop.ids("/product/listIngredient"), (Ids{"sugar", "salt"}));
  // Salt was seeded before sugar and so came second. Any change to a row renews its update time,
  // and that is what the list sorts by, not the time of creation.
  shop.set("salt", {{"priceCost", 100}});  // updated now
  EXPECT_EQ(shop.ids("/product/listIngredient"), (Ids{"salt", "sugar"}));
  EXPECT_EQ(shop.ids("/product/listIngredient?textSearch=duong&page=1"), Ids{"sugar"});
  EXPECT_EQ(keys_of(shop.get("/product/listIngredient")["products"][0]), kDetailKeys);
}

TEST(PickingListsHttp, ToppingListCountsEachUsingEntryOnce) {
  ProductListShop shop;
  EXPECT_EQ(shop.get("/product/listTopping"),
            (TJson{{"error", nullptr}, {"products", TJson::array()}, {"mapCountLinks", TJson::object()}}));

  // 151 toppings: the oldest, t-00, is past the list's 150.
  const Ids toppings = shop.seed_many("t", 151, {{"isTopping", true}});
  // Same group as the three rows below but another unit, so it counts as an entry of its own. It
  // names t-149 before t-150, the reverse of the order expected in the map.
  shop.seed("g1-u1", {{"groupId", "G1"}, {"unitId", 1}, {"toppingIds", {"t-149", "t-150"}}});
  for (const char* id : {"g1-x", "g1-y", "g1-z"})  // three classifies of one unit: one entry
    shop.seed(id, {{"groupId", "G1"}, {"toppingIds", {"t-150"}}});
  // The third entry for t-150, after G1 in unit 1 and G1 in the default unit. t-149 gets two, from
  // G1 in unit 1 and from this row.
  shop.seed("g2", {{"groupId", "G2"}, {"toppingIds", {"t-150", "t-149"}}});
  // This product is active and uses a topping, but t-00 is not among the 150 listed, so the map
  // must have no key for it.
  shop.seed("old-user", {{"toppingIds", {"t-00"}}});
  // t-148 is listed, but its only users are a removed product and one of another shop. It gets no
  // key at all rather than a count of 0.
  shop.seed("gone-user", {{"active", false}, {"toppingIds", {"t-148"}}});
  shop.seed("foreign-user", {{"shopId", kOtherShopId}, {"toppingIds", {"t-148"}}});

  TJson answer = shop.get("/product/listTopping");
  EXPECT_EQ(keys_of(answer), (Ids{"error", "products", "mapCountLinks"}));
  EXPECT_EQ(shop.ids("/product/listTopping"), slice(toppings, 0, 150));
  EXPECT_EQ(keys_of(answer["products"][0]), kDetailKeys);
  // Keys in the toppings' order, whatever order the using rows come in.
  EXPECT_EQ(keys_of(answer["mapCountLinks"]), (Ids{"t-150", "t-149"}));
  EXPECT_EQ(answer["mapCountLinks"], (TJson{{"t-150", 3}, {"t-149", 2}}));
  // The page and the search text are ignored: even a text that matches nothing gives the same full
  // answer.
  EXPECT_EQ(shop.get("/product/listTopping?page=2&textSearch=zzz"), answer);
}

}  // namespace
