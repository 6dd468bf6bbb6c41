// The detail of one product over HTTP: the stock of a combo, the variants of
// its group, the products that take a topping, the sums of completed sale
// and rent lines, the refusals, and the fixed paths that keep winning over
// the pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/product/product_list_query.hpp"
#include "product_list_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The 67 columns of the detail row, in order.
std::vector<std::string> detail_row_keys() { return with_keys(product_list_keys(), {"feedbackImages"}); }

// The product of GET /product/{id}.
TJson detail_of(ProductListShop& shop, const std::string& id) {
  // The id goes into the path as it is, so a caller must escape it first, as in "a%20b".
  TJson answer = shop.get("/product/" + id);
  // This check does not stop the test. On a refusal the function returns an empty object, and the
  // caller's own checks then fail too.
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "product"})) << id << ": " << answer.dump();
  return answer.value("product", TJson::object());
}

// The members the detail adds after the 67 columns (mapInfoInTop left out).
TJson added_members(const TJson& product) {
  TJson added = TJson::object();
  const std::vector<std::string> columns = detail_row_keys();
  // mapInfoInTop is skipped because even a plain product carries it. What remains are the members
  // that depend on the product's flags, so the cases need to name only those.
  for (auto it = product.begin(); it != product.end(); ++it)
    if (std::find(columns.begin(), columns.end(), it.key()) == columns.end() && it.key() != "mapInfoInTop")
      added[it.key()] = it.value();
  return added;
}

TEST(ProductDetailHttp, ComboStockIsTheSmallestRatioOverItsIngredients) {
  ProductListShop shop;
  shop.add("i10", {{"enableInventory", true}, {"noInventory", 10}});
  shop.add("i9", {{"enableInventory", true}, {"noInventory", 9}});
  // A negative stock is kept as it is and not raised to 0; the last but one case below needs it to
  // get under the 0 of a missing ingredient.
  shop.add("neg", {{"enableInventory", true}, {"noInventory", -6}});
  shop.add("off", {{"enableInventory", false}, {"noInventory", 50}});
  shop.add("gone", {{"enableInventory", true}, {"noInventory", 50}, {"active", false}});

  // The needs map an ingredient id to the quantity one combo takes; stock is the noInventory the
  // detail should then show.
  struct Case {
    const char* id;
    TJson ingredients, needs, stock;
  };
  // The stock is the minimum of stock / need. "whole" gives min(10/2, 9/3) = 3 and "fraction"
  // min(10/4, 9/3) = 2.5, not rounded down. With no ingredients nothing lowers the starting value
  // of 10000000000. An ingredient that keeps no stock or is inactive counts as 0, despite its
  // stored 50.
  const Case cases[] = {
      {"whole", {"i10", "i9"}, {{"i10", 2}, {"i9", 3}}, 3},
      {"fraction", {"i10", "i9"}, {{"i10", 4}, {"i9", 3}}, 2.5},
      {"no-parts", TJson::array(), TJson::object(), 10000000000LL},
      {"disabled", {"i10", "off"}, {{"i10", 1}, {"off", 1}}, 0},
      {"inactive", {"gone", "i10"}, {{"gone", 1}, {"i10", 1}}, 0},
      // A missing ingredient gives 0 and the walk goes on to a lower ratio.
      {"missing-then-negative", {"nope", "neg"}, {{"nope", 1}, {"neg", 2}}, -3},
      // A need that is not given divides by 0: no limit from that ingredient.
      {"no-need", {"i10", "i9"}, {{"i9", 3}}, 3},
  };
  // Each combo also stores a noInventory of 77, which no case expects, so a stored figure that
  // slipped through would show.
  for (const Case& c : cases)
    shop.add(c.id, {{"type", 4}, {"noInventory", 77}, {"ingredientIds", c.ingredients},
                    {"ingredientQuantities", c.needs}});
  // Has an ingredient like the combos but not type 4, so its stored 77 must stay. Worked out as a
  // combo it would give 10 / 100 = 0.1.
  shop.add("plain", {{"noInventory", 77}, {"ingredientIds", {"i10"}}, {"ingredientQuantities", {{"i10", 100}}}});

  for (const Case& c : cases) {
    TJson product = detail_of(shop, c.id);
    EXPECT_EQ(product["noInventory"], c.stock) << c.id;
    // JSON numbers compare by value, so 3 and 3.0 would pass as equal above. This checks that
    // whole results are sent as integers and only 2.5 as a float.
    EXPECT_EQ(product["noInventory"].is_number_float(), c.stock.is_number_float()) << c.id;
    EXPECT_EQ(keys_of(product), with_keys(detail_row_keys(), {"mapInfoInTop", "moneySold"})) << c.id;
  }
  EXPECT_EQ(detail_of(shop, "plain")["noInventory"], 77);
}

TEST(ProductDetailHttp, SeveralClassifiesOrUnitsBringTheGroupsVariants) {
  ProductListShop shop;
  // A 2x2 group seeded out of orderInGroup order, with an inactive row and
  // another shop's row of the same group id.
  const TJson group = {{"groupId", "g"}, {"classifies", classifies_of(2)},
                       {"units", {{{"unitId", 0}}, {{"unitId", 1}}}}};
  // Builds a row from the shared group members. `more` is applied last, so it can override
  // anything set before it, the shop included.
  auto variant = [&](const char* id, const char* classify, int unit, int order, TJson more = TJson::object()) {
    TJson row = group;
    row.update({{"classifyId", classify}, {"unitId", unit}, {"orderInGroup", order}, {"unit", "u" + std::to_string(unit)}});
    row.update(more);
    shop.add(id, row);
  };
  variant("g-c1u1", "c1", 1, 4);
  variant("g-c0u0", "c0", 0, 1);
  variant("g-c1u0", "c1", 0, 2);
  variant("g-c0u1", "c0", 1, 3);
  // This row and the foreign one have orderInGroup 0 and a classify of their own, so a leak would
  // put them first in arrayUnix.
  variant("g-gone", "c2", 0, 0, {{"active", false}});
  variant("g-foreign", "c2", 0, 0, {{"shopId", kOtherShopId}});
  shop.add("solo");

  // A product with a single classify and unit gets neither mapClassifyToProductIds nor arrayUnix,
  // while mapInfoInTop is there even when empty.
  TJson solo = detail_of(shop, "solo");
  EXPECT_EQ(keys_of(solo), with_keys(detail_row_keys(), {"mapInfoInTop", "moneySold"}));
  EXPECT_EQ(solo["mapInfoInTop"], TJson::object());

  const std::vector<std::string> all = {"g-c0u0", "g-c1u0", "g-c0u1", "g-c1u1"};
  const std::pair<const char*, TJson> cases[] = {
      {"g-c1u1", {{"c0", "g-c0u1"}, {"c1", "g-c1u1"}}},
      {"g-c0u0", {{"c0", "g-c0u0"}, {"c1", "g-c1u0"}}},
  };
  // The map holds, for each classify, the product in the same unit as the one asked for: g-c1u1 is
  // in unit 1, so c0 leads to g-c0u1. arrayUnix does not depend on the asking row and lists all
  // four by orderInGroup.
  for (const auto& [id, by_classify] : cases) {
    TJson product = detail_of(shop, id);
    EXPECT_EQ(keys_of(product),
              with_keys(detail_row_keys(), {"mapInfoInTop", "mapClassifyToProductIds", "arrayUnix", "moneySold"}));
    // Keys come in the group's order, whatever the asking row.
    EXPECT_EQ(product["mapClassifyToProductIds"], by_classify) << id;
    EXPECT_EQ(product_ids_of(product["arrayUnix"]), all) << id;
  }
  // Index 3 is the last by orderInGroup, so this entry describes g-c1u1 although g-c0u1 was asked
  // for. It holds just these seven members, not a full product row.
  EXPECT_EQ(detail_of(shop, "g-c0u1")["arrayUnix"][3],
            (TJson{{"productId", "g-c1u1"}, {"classifyId", "c1"}, {"unit", "u1"}, {"ratioToBaseUnit", 1},
                   {"properties", TJson::array()}, {"unitBase", nullptr}, {"units", group["units"]}}));

  // One classify in two units; a row without classify is keyed "null", a
  // product without unit matches the rows whose unit is null or 0.
  shop.add("h-a", {{"groupId", "h"}, {"unitId", nullptr}, {"classifyId", nullptr}, {"orderInGroup", 1},
                   {"units", {{{"unitId", 0}}, {{"unitId", 1}}}}});
  shop.add("h-b", {{"groupId", "h"}, {"unitId", 0}, {"classifyId", "b"}, {"orderInGroup", 2}});
  // In unit 1, so it is missing from the map of h-a, whose null unit matches only h-a itself and
  // h-b in unit 0.
  shop.add("h-c", {{"groupId", "h"}, {"unitId", 1}, {"classifyId", "c"}, {"orderInGroup", 3}});
  EXPECT_EQ(detail_of(shop, "h-a")["mapClassifyToProductIds"], (TJson{{"null", "h-a"}, {"b", "h-b"}}));
}

TEST(ProductDetailHttp, AToppingListsItsUsersOneEntryPerGroupAndUnit) {
  ProductListShop shop;
  // Not sold directly, yet moneySold is expected below: being a topping is enough to get the
  // figure.
  shop.add("t", {{"isTopping", true}, {"allowDirectSelling", false}});
  shop.add("lonely", {{"isTopping", true}});
  // The topping is second in the list here, so a user must be found wherever the id stands. "x"
  // names no product, and the last check of this test expects it to be left out of mapInfoInTop.
  shop.add("p-a", {{"groupId", "p"}, {"classifyId", "a"}, {"unitId", 0}, {"toppingIds", {"x", "t"}}});
  // Shares group p and unit 0 with p-a, so both fall into one entry. The next row differs in unit
  // and gets its own.
  shop.add("p-b", {{"groupId", "p"}, {"classifyId", "b"}, {"unitId", 0}, {"toppingIds", {"t"}}});
  shop.add("p-u1", {{"groupId", "p"}, {"classifyId", "a"}, {"unitId", 1}, {"toppingIds", {"t"}}});
  shop.add("q", {{"toppingIds", {"t"}}});
  shop.add("gone", {{"toppingIds", {"t"}}, {"active", false}});
  shop.add("foreign", {{"toppingIds", {"t"}}, {"shopId", kOtherShopId}});

  TJson topping = detail_of(shop, "t");
  EXPECT_EQ(keys_of(topping), with_keys(detail_row_keys(), {"mapInfoInTop", "linkProducts", "moneySold"}));
  const std::vector<std::string> entry_keys = {"productId", "classifyId", "price",      "pricePromotion", "images",
                                               "properties", "unitBase",  "groupId",    "unitId",         "classifies",
                                               "productName", "unit",     "units",      "skuCode",        "arrayInfoClassifies"};
  // entry id -> the ids of its arrayInfoClassifies, the entry's own first.
  std::vector<std::vector<std::string>> entries;
  for (const TJson& entry : topping["linkProducts"]) {
    EXPECT_EQ(keys_of(entry), entry_keys);
    std::vector<std::string> ids = product_ids_of(entry["arrayInfoClassifies"]);
    // The entry repeats itself as the first of its classifies. That inner copy has no
    // arrayInfoClassifies, so the nesting ends after one level.
    EXPECT_EQ(ids.front(), entry["productId"]);
    EXPECT_FALSE(entry["arrayInfoClassifies"][0].contains("arrayInfoClassifies"));
    entries.push_back(std::move(ids));
  }
  // Sorting makes the order of the entries irrelevant, but the order of the ids inside each entry
  // is still checked.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::vector<std::string>>{{"p-a", "p-b"}, {"p-u1"}, {"q"}}));

  // A topping that nobody uses still has the member, as an empty array; a product that is no
  // topping lacks it altogether.
  EXPECT_EQ(detail_of(shop, "lonely")["linkProducts"], TJson::array());
  EXPECT_FALSE(detail_of(shop, "q").contains("linkProducts"));
  EXPECT_EQ(keys_of(detail_of(shop, "p-a")["mapInfoInTop"]), (std::vector<std::string>{"t"}));
}

TEST(ProductDetailHttp, SoldAndRentedFiguresCountOnlyCompletedLines) {
  ProductListShop shop;
  // Stores one order line. Below, kind 1 is a sale, kind 3 a rental, and status 5 means completed
  // in both.
  auto line = [&](const std::string& product, int kind, int status, double net, double quantity,
                  const std::string& shop_id) {
    auto stored = insert_row(shop.db, "SellLines",
                             {{"shopId", shop_id},     {"orderId", "o"},          {"productId", product},
                              {"kindOfOrder", kind},   {"orderStatus", status},   {"netAmount", net},
                              {"quantity", quantity}});
    // ASSERT leaves only this lambda, not the test, so after a failed insert the remaining lines
    // are still stored and the sums below fail as well.
    ASSERT_TRUE(stored) << stored.error().text();
  };
  const std::string& mine = shop.session.shopId;
  // The three products get identical lines, so any difference in their details comes from their
  // flags alone. Sales add up to 100 + 50.5 = 150.5 and rent to 70 for a quantity of 4. The lines
  // with 999 must not count, and one of them would change the sum visibly.
  for (const char* id : {"both", "topping-only", "reduced"}) {
    line(id, 1, 5, 100, 2, mine);
    line(id, 1, 5, 50.5, 1, mine);
    line(id, 1, 3, 999, 9, mine);   // not completed
    line(id, 1, 8, 999, 9, mine);   // cancelled
    line(id, 1, 5, 999, 9, kOtherShopId);
    line(id, 3, 5, 70, 4, mine);
    line(id, 3, 2, 999, 9, mine);   // still renting
  }
  // "reduced" is for rent like "both", but hasReducedValue takes its rent figures away. "neither"
  // and "never-sold" have no lines: the first lacks the members because of its flags, the second
  // shows zeros, so having no sales does not remove a figure.
  const std::pair<const char*, TJson> cases[] = {
      {"both", {{"moneySold", 150.5}, {"quantityRent", 4}, {"moneyRent", 70}}},
      {"topping-only", {{"linkProducts", TJson::array()}, {"moneySold", 150.5}}},
      {"reduced", {{"moneySold", 150.5}}},
      {"neither", TJson::object()},
      {"never-sold", {{"moneySold", 0}, {"quantityRent", 0}, {"moneyRent", 0}}},
  };
  shop.add("both", {{"isForRent", true}});
  shop.add("topping-only", {{"allowDirectSelling", false}, {"isTopping", true}});
  shop.add("reduced", {{"isForRent", true}, {"hasReducedValue", true}});
  shop.add("neither", {{"allowDirectSelling", false}});
  shop.add("never-sold", {{"isForRent", true}});
  // The whole set of added members is compared, so a figure that should not be there fails the
  // case just as a wrong sum does.
  for (const auto& [id, added] : cases) EXPECT_EQ(added_members(detail_of(shop, id)), added) << id;
}

TEST(ProductDetailHttp, OnlyTheShopsActiveProductsAndFixedPathsWin) {
  ProductListShop shop;
  shop.add("a b");
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  shop.add("box");
  shop.add("in-box", {{"containId", "box"}});

  // The escaped space is decoded before the lookup, so an id with a space can be reached.
  EXPECT_EQ(detail_of(shop, "a%20b")["productId"], "a b");
  // Removed, foreign and unknown ids get the same refusal, so the answer does not reveal that
  // another shop has the product.
  for (const char* id : {"gone", "foreign", "nope"})
    EXPECT_EQ(shop.get(std::string("/product/") + id), refusal(kMissingProduct)) << id;
  // The product exists and is active; without the shop's session the request is refused all the
  // same.
  EXPECT_EQ(shop.server->get("/product/a%20b"), (TJson{{"error", "not auth"}}));

  // Fixed GET paths are never taken for a product id.
  EXPECT_EQ(shop.ids("/product/listContain"), (std::vector<std::string>{"in-box"}));
  // The member is "products", not "product", so the list route answered. No product has the id
  // "listForRent", so the detail route would have refused.
  EXPECT_EQ(keys_of(shop.get("/product/listForRent")), (std::vector<std::string>{"error", "products"}));
}

}  // namespace
