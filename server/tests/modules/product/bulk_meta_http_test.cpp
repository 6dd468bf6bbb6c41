// The bulk product change over HTTP: its refusals (nothing written after
// any of them, a late one included), the promotional price modes, which
// products a request selects, the list columns, the metaInfo merge, the base
// unit name, and the price-list patches with their automatic tier prices.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "modules/product/bulk_meta.hpp"
#include "modules/product/price_tiers.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Adds to the list fixture a sender for the group form of the request. Bodies that select by
// category, or that are malformed on purpose, go through put() directly, because update() puts a
// groupIds key in each body it builds.
struct MetaShop : ProductListShop {
  TJson update(const TJson& groups, const TJson& meta) {
    return put("/product/updateMeta", {{"groupIds", groups}, {"meta", meta}});
  }
};

// The whole reply to an accepted change. Comparing against it also proves that no further key,
// such as a count of changed products, is sent back.
const TJson kOk = {{"error", nullptr}};
const TJson kValidate = kListValidateRefusal;

// An automatic tier as a client sends it, without a price. The stored price is the product price
// less adjust, so auto_tier(5, 1000) on a product priced 5000 is stored with price 4000.
TJson auto_tier(double quantity, double adjust) {
  return {{"quantity", quantity}, {"adjust", adjust}, {"autoAdjust", true}};
}
// A tier with a price of its own. The entries of extra are written last, so they can add a key or
// override one of the first two; the refusal cases use this to put autoAdjust on a tier that
// already has a price.
TJson fixed_tier(double quantity, double price, TJson extra = TJson::object()) {
  TJson tier = {{"quantity", quantity}, {"price", price}};
  for (auto it = extra.begin(); it != extra.end(); ++it) tier[it.key()] = it.value();
  return tier;
}
// One entry of priceListPatches. With an empty data array the patch takes the list off the product
// instead of setting it.
TJson patch(int id, TJson data) { return {{"priceListId", id}, {"data", std::move(data)}}; }

// Both products sit in group g, so a change refused because of one must leave the other alone too.
// A change can write several columns in several steps, which is why whole rows are compared and
// not just the column under test.
TEST(BulkMetaHttp, RefusalsLeaveEveryProductAsItWas) {
  MetaShop shop;
  shop.add("a", {{"groupId", "g"}, {"price", 5000}, {"productName", "Bánh"}});
  // Kẹo is the cheaper product and the one that the product-specific refusals below name. Its
  // stored discount of 1500 fits the price 2000, but no longer fits once the price falls to 1500,
  // and the last case relies on that.
  shop.add("b", {{"groupId", "g"},
                 {"price", 2000},
                 {"productName", "Kẹo"},
                 {"priceListIds", {1}},
                 {"priceListData", {{"1", TJson::array({auto_tier(5, 1500)})}}}});
  // Taken once before the first request. Reading the rows again inside the loop would accept
  // whatever an earlier case had wrongly written.
  const std::vector<Json> before = shop.all_rows();
  // The same id 201 times. The rest of that body is acceptable, so the refusal comes from the list
  // itself, and repeats are not folded together beforehand.
  std::vector<TJson> many(201, "g");
  // In an automatic list the discount may not fall as the quantity grows: 2000 at 5 and then 1000
  // at 10 is refused. In a fixed list the price must fall, so 80 and then 80 is refused, and so is
  // 90 and then 80 when the second tier is marked automatic. The patch with discounts 1000 and
  // 2000 has a valid order and fails only against Kẹo, since 2000 is not below its price of 2000.
  // The labelId and price sent along show whether a plain column was written before the refusal.
  const std::vector<std::pair<TJson, TJson>> cases = {
      // body shape
      {TJson::array(), kValidate},
      {{{"fromCategoryId", "c"}, {"meta", {{"price", 1}}}}, kValidate},
      {{{"groupIds", many}, {"meta", TJson::object()}}, kValidate},
      {{{"groupIds", {"g", 5}}, {"meta", TJson::object()}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", nullptr}}, kValidate},
      // meta keys and values
      {{{"groupIds", {"g"}}, {"meta", {{"unit", "x"}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"categories", TJson::array()}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"price", -1}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"price", nullptr}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"priceRent", "5"}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", "$$"}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", 5}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", "%"}, {"changePriceValue", 0}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", "%"}, {"changePriceValue", 101}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", "$"}, {"changePriceValue", 0}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"pricePromotion", nullptr}, {"changePriceValue", "5"}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"priceListPatches", {patch(1, TJson::array()), patch(1, TJson::array())}}}}},
       kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"priceListPatches", {{{"priceListId", 1.5}, {"data", TJson::array()}}}}}}},
       kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"priceListPatches", {{{"priceListId", 1}, {"data", {}}}}}}}}, kValidate},
      {{{"groupIds", {"g"}}, {"meta", {{"metaInfo", TJson::array()}}}}, kValidate},
      // rules of the change, each after an earlier step could have written
      {{{"groupIds", {"g"}},
        {"meta",
         {{"price", 9},
          {"metaInfo", {{"priceRentTables", {{{"days", 1}, {"price", 100}}, {{"days", 1}, {"price", 100}}}}}}}}},
       refusal(kRentTableMessage)},
      {{{"groupIds", {"g"}}, {"meta", {{"priceListPatches", {patch(1, {auto_tier(5, 2000), auto_tier(10, 1000)})}}}}},
       refusal(kAutoTierListMessage)},
      {{{"groupIds", {"g"}}, {"meta", {{"priceListPatches", {patch(1, {fixed_tier(5, 80), fixed_tier(10, 80)})}}}}},
       refusal(kFixedTierListMessage)},
      {{{"groupIds", {"g"}},
        {"meta", {{"priceListPatches", {patch(1, {fixed_tier(5, 90), fixed_tier(10, 80, {{"autoAdjust", true}})})}}}}},
       refusal(kFixedTierListMessage)},
      {{{"groupIds", {"g"}}, {"meta", {{"price", 100}, {"pricePromotion", "="}, {"changePriceValue", 101}}}},
       refusal("Giá khuyến mãi đồng giá (101) không được lớn hơn giá bán mới (100)")},
      {{{"groupIds", {"g"}}, {"meta", {{"labelId", "L"}, {"pricePromotion", "="}, {"changePriceValue", 6000}}}},
       refusal("Giá khuyến mãi đồng giá (6000) không được lớn hơn giá bán (2000) của sản phẩm Kẹo")},
      {{{"groupIds", {"g"}},
        {"meta", {{"labelId", "L"}, {"priceListPatches", {patch(2, {auto_tier(5, 1000), auto_tier(10, 2000)})}}}}},
       refusal("Số tiền giảm (2000) phải nhỏ hơn giá bán (2000) của sản phẩm Kẹo")},
      // a late refusal: the new price reaches an automatic discount after
      // the plain update, the metaInfo merge and a patch were written
      {{{"groupIds", {"g"}},
        {"meta",
         {{"price", 1500},
          {"videos", {"v"}},
          {"metaInfo", {{"a", 1}}},
          {"priceListPatches", {patch(3, {fixed_tier(5, 900)})}}}}},
       refusal("Số tiền giảm tự động (1500) của bảng giá bán phải nhỏ hơn giá bán mới (1500) của sản phẩm Kẹo")},
  };
  // One shop serves the whole table, so a row changed by one case also fails the comparisons after
  // it. The first body printed in the output is therefore the one to look at.
  for (const auto& [body, expected] : cases) {
    // The whole reply is compared, so a case that is refused for a different reason than the one
    // listed fails as well.
    EXPECT_EQ(shop.put("/product/updateMeta", body), expected) << body.dump();
    EXPECT_EQ(shop.all_rows(), before) << body.dump();
  }
}

// When the request carries a price, the promotion is worked out from it and comes out the same for
// the three products. Without one, each product's own stored price is the base.
TEST(BulkMetaHttp, PromotionModesWithAndWithoutPrice) {
  struct Case {
    TJson meta;
    TJson a, b, nul;  // pricePromotion of the products priced 100, 20 and NULL
  };
  // From the new price 100, "$" 30 gives 70, while "$" 130 stops at 0 instead of going to -30.
  // From 200, "%" 15 gives 170. With stored prices, "$" 30 gives 70 for 100 and 0 for 20, and a
  // NULL price gives a null promotion because there is nothing to subtract from. "=" needs no
  // base, so 15 reaches the NULL product as well. A null mode clears the promotion and the 15 sent
  // with it has no effect.
  const std::vector<Case> cases = {
      {{{"price", 100}, {"pricePromotion", "$"}, {"changePriceValue", 30}}, 70, 70, 70},
      {{{"price", 100}, {"pricePromotion", "$"}, {"changePriceValue", 130}}, 0, 0, 0},
      {{{"price", 200}, {"pricePromotion", "%"}, {"changePriceValue", 15}}, 170, 170, 170},
      {{{"price", 200}, {"pricePromotion", "%"}, {"changePriceValue", 100}}, 0, 0, 0},
      {{{"price", 100}, {"pricePromotion", "="}, {"changePriceValue", 100}}, 100, 100, 100},
      {{{"pricePromotion", "$"}, {"changePriceValue", 30}}, 70, 0, nullptr},
      {{{"pricePromotion", "%"}, {"changePriceValue", 25}}, 75, 15, nullptr},
      {{{"pricePromotion", "="}, {"changePriceValue", 15}}, 15, 15, 15},
      {{{"pricePromotion", nullptr}, {"changePriceValue", 15}}, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A new shop per case, because the cases with a price overwrite the stored prices that the
    // later cases calculate from.
    MetaShop shop;
    // The starting promotion of 1 is not a result of any case, so an expected null has to be
    // written and cannot be a column that was left alone.
    shop.add("a", {{"groupId", "g"}, {"price", 100}, {"pricePromotion", 1}});
    shop.add("b", {{"groupId", "g"}, {"price", 20}, {"pricePromotion", 1}});
    shop.add("nul", {{"groupId", "g"}, {"pricePromotion", 1}});
    // Stores a real NULL price. Zero would not do, since "$" and "%" could still calculate from
    // it.
    shop.store_raw("nul", "price", std::monostate{});
    ASSERT_EQ(shop.update({"g"}, c.meta), kOk) << c.meta.dump();
    EXPECT_EQ(shop.row("a")["pricePromotion"], c.a) << c.meta.dump();
    EXPECT_EQ(shop.row("b")["pricePromotion"], c.b) << c.meta.dump();
    EXPECT_EQ(shop.row("nul")["pricePromotion"], c.nul) << c.meta.dump();
  }
}

// Each case marks the selected products through location, a column that plays no part in the
// selection.
TEST(BulkMetaHttp, SelectsByGroupsOrByCategory) {
  struct Case {
    TJson body;
    std::vector<std::string> changed;
  };
  // A non-empty groupIds decides alone: g1 with category c1 changes g1-a, which has no category,
  // and leaves g2-a, which is in c1. With empty groupIds, a missing fromCategoryId selects
  // nothing, but null, "", 0 and false select the products without a category. Keep the missing
  // key and the null value apart, or a request that names nothing would change these products.
  const std::vector<Case> cases = {
      {{{"groupIds", {"g1", "g2"}}}, {"g1-a", "g2-a"}},
      {{{"groupIds", {"g1"}}, {"fromCategoryId", "c1"}}, {"g1-a"}},
      {{{"groupIds", TJson::array()}}, {}},
      {{{"groupIds", TJson::array()}, {"fromCategoryId", "c1"}}, {"g2-a"}},
      {{{"groupIds", TJson::array()}, {"fromCategoryId", nullptr}}, {"g1-a", "g3-a"}},
      {{{"groupIds", TJson::array()}, {"fromCategoryId", ""}}, {"g1-a", "g3-a"}},
      {{{"groupIds", TJson::array()}, {"fromCategoryId", 0}}, {"g1-a", "g3-a"}},
      {{{"groupIds", TJson::array()}, {"fromCategoryId", false}}, {"g1-a", "g3-a"}},
  };
  for (const Case& c : cases) {
    MetaShop shop;
    shop.add("g1-a", {{"groupId", "g1"}});
    shop.add("g2-a", {{"groupId", "g2"}, {"categoryId", "c1"}});
    shop.add("g3-a", {{"groupId", "g3"}});
    // An empty text is not the same as no category: this product stays unselected even when
    // fromCategoryId is "".
    shop.add("empty-cat", {{"groupId", "g4"}, {"categoryId", ""}});
    // This product and the next share g1 with g1-a, so only the active flag and the shop keep them
    // out of the change.
    shop.add("gone", {{"groupId", "g1"}, {"active", false}});
    shop.add("foreign", {{"groupId", "g1"}, {"shopId", kOtherShopId}});
    // The table entry is const and holds only the selection, so the meta part is added to a copy.
    TJson body = c.body;
    body["meta"] = {{"location", "K1"}};
    ASSERT_EQ(shop.put("/product/updateMeta", body), kOk) << body.dump();
    for (const char* id : {"g1-a", "g2-a", "g3-a", "empty-cat", "gone", "foreign"}) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
      // Products that were not selected must still have a null location, so selecting too many
      // fails just as selecting too few does.
      EXPECT_EQ(shop.row(id)["location"], changed ? TJson("K1") : TJson()) << body.dump() << " " << id;
    }
  }
}

// The request selects by the category it also replaces. A later step that searched for "old" again
// would find nothing once the new category is written, so the selected products have to be fixed
// before the first write.
TEST(BulkMetaHttp, CategoryChangeKeepsTheSelectedProductsForEveryLaterStep) {
  MetaShop shop;
  shop.add("a", {{"categoryId", "old"},
                 {"price", 500},
                 {"ratioToBaseUnit", 1},
                 {"metaInfo", {{"b", 2}, {"a", 0}}},
                 {"priceListIds", {4}},
                 {"priceListData", {{"4", TJson::array({auto_tier(2, 100)})}}}});
  // A second unit in the same category. With a ratio of 12 it is not the base unit, so it should
  // take the new base unit name but keep its own unit name.
  shop.add("a-box", {{"categoryId", "old"}, {"ratioToBaseUnit", 12}, {"price", 6000}});
  shop.add("other", {{"categoryId", "elsewhere"}});
  // The meta touches each kind of step in one request: plain columns, a list column, the base unit
  // name, the metaInfo merge, a new price and a price-list patch.
  TJson meta = {{"categoryId", "new"}, {"unitBase", "Lon"}, {"metaInfo", {{"a", 1}}},
                {"price", 700},        {"videos", {"v1"}},  {"priceListPatches", {patch(9, {fixed_tier(3, 650)})}}};
  ASSERT_EQ(shop.put("/product/updateMeta", {{"groupIds", TJson::array()}, {"fromCategoryId", "old"}, {"meta", meta}}),
            kOk);
  TJson a = shop.row("a");
  EXPECT_EQ(a["categoryId"], "new");
  // A new category replaces the categories list with that one id.
  EXPECT_EQ(a["categories"], TJson({"new"}));
  EXPECT_EQ(a["videos"], TJson({"v1"}));
  EXPECT_EQ(a["unitBase"], "Lon");
  EXPECT_EQ(a["unit"], "Lon");
  // Compared as text so that key order counts: b stays first, and a is overwritten where it stood
  // instead of moving or being added twice.
  EXPECT_EQ(a["metaInfo"].dump(), R"({"b":2,"a":1})");
  EXPECT_EQ(a["price"], 700);
  // The patched list 9 is appended after list 4, which the request does not mention and which
  // therefore stays.
  EXPECT_EQ(a["priceListIds"], TJson({4, 9}));
  // The stored tier had no price; the new product price adds one, 700 - 100 = 600. The fixed tier
  // of list 9 below keeps its 650.
  EXPECT_EQ(a["priceListData"]["4"],
            TJson::array({{{"quantity", 2}, {"adjust", 100}, {"autoAdjust", true}, {"price", 600}}}));
  EXPECT_EQ(a["priceListData"]["9"], TJson::array({fixed_tier(3, 650)}));
  TJson box = shop.row("a-box");
  EXPECT_EQ(box["unitBase"], "Lon");
  EXPECT_NE(box["unit"], "Lon");
  // The box had no metaInfo keys of its own to keep, so the merge leaves just the sent one.
  EXPECT_EQ(box["metaInfo"], TJson({{"a", 1}}));
  EXPECT_EQ(shop.row("other")["categoryId"], "elsewhere");
}

TEST(BulkMetaHttp, ListAndTextColumns) {
  struct Case {
    TJson meta;
    TJson category, categories, unit_base, unit;
  };
  // An empty category is stored as "" and empties categories, while a null category clears
  // categoryId and leaves categories as it was. A non-empty unitBase also renames unit; an empty
  // one is stored in unitBase but leaves unit at "u".
  const std::vector<Case> cases = {
      {{{"categoryId", "c9"}}, "c9", {"c9"}, "U", "u"},         {{{"categoryId", ""}}, "", TJson::array(), "U", "u"},
      {{{"categoryId", nullptr}}, nullptr, {"keep"}, "U", "u"}, {{{"unitBase", ""}}, "c0", {"keep"}, "", "u"},
      {{{"unitBase", "Gói"}}, "c0", {"keep"}, "Gói", "Gói"},
  };
  for (const Case& c : cases) {
    MetaShop shop;
    shop.add("p", {{"categoryId", "c0"}, {"categories", {"keep"}}, {"unitBase", "U"}, {"unit", "u"}});
    // The product was added without a groupId and is still reached through "p", so the fixture
    // uses the product id as its group.
    ASSERT_EQ(shop.update({"p"}, c.meta), kOk) << c.meta.dump();
    TJson p = shop.row("p");
    EXPECT_EQ(p["categoryId"], c.category) << c.meta.dump();
    EXPECT_EQ(p["categories"], c.categories) << c.meta.dump();
    EXPECT_EQ(p["unitBase"], c.unit_base) << c.meta.dump();
    EXPECT_EQ(p["unit"], c.unit) << c.meta.dump();
  }
  MetaShop shop;
  shop.add("p", {{"metaInfo", {{"b", 2}}}});
  const std::vector<Json> before = shop.all_rows();
  // An empty meta and an empty metaInfo are both accepted and write nothing, so the rows must
  // equal the earlier snapshot in full.
  EXPECT_EQ(shop.update({"p"}, TJson::object()), kOk);
  EXPECT_EQ(shop.update({"p"}, {{"metaInfo", TJson::object()}}), kOk);
  EXPECT_EQ(shop.all_rows(), before);
  // The rent table rule applies to a list of rows. Text under the same key is merged like any
  // other value.
  EXPECT_EQ(shop.update({"p"}, {{"metaInfo", {{"priceRentTables", "text"}}}}), kOk);
  EXPECT_EQ(shop.row("p")["metaInfo"], TJson({{"b", 2}, {"priceRentTables", "text"}}));
}

TEST(BulkMetaHttp, PriceListPatchesAndAutomaticTierPrices) {
  MetaShop shop;
  // The ids are stored once as text and once as a number, while the patches name both lists by
  // number. List 2 must be recognised as "2" and not be added a second time.
  shop.add("p",
           {{"groupId", "g"},
            {"price", 5000},
            {"priceListIds", {"2", 7}},
            {"priceListData", {{"2", TJson::array({fixed_tier(1, 10)})}, {"7", TJson::array({fixed_tier(1, 9)})}}}});
  shop.add("q", {{"groupId", "g"}, {"price", 5000}, {"priceListIds", TJson::array()}});
  // One automatic list set, one taken off, in request order.
  TJson meta = {{"priceListPatches", {patch(2, {auto_tier(5, 1000)}), patch(7, TJson::array())}}};
  ASSERT_EQ(shop.update({"g"}, meta), kOk);
  // The tier as stored: 5000 - 1000 = 4000, with the calculated price saved next to the discount.
  const TJson built = TJson::array({{{"quantity", 5}, {"price", 4000}, {"adjust", 1000}, {"autoAdjust", true}}});
  TJson p = shop.row("p"), q = shop.row("q");
  // List 7 is gone from both the ids and the data. "2" keeps its text form here, while q, which
  // had no lists, receives the number 2.
  EXPECT_EQ(p["priceListIds"], TJson({"2"}));
  EXPECT_EQ(p["priceListData"], TJson({{"2", built}}));
  EXPECT_EQ(q["priceListIds"], TJson({2}));
  EXPECT_EQ(q["priceListData"], TJson({{"2", built}}));

  // A new price moves the automatic tiers of counted lists and wholesale
  // tiers; a list whose id is not counted and fixed tiers stay.
  shop.set("q", {{"priceListData", {{"2", built}, {"8", TJson::array({auto_tier(1, 99999)})}}},
                 {"arrayPriceWholesales",
                  {{{"quantity", 3}, {"priceWholesale", 1}, {"adjust", 500}, {"autoAdjust", true}},
                   {{"quantity", 9}, {"priceWholesale", 7}, {"adjust", 0}, {"autoAdjust", false}}}}});
  // Both products move from 5000 to 3000, so the tiers must be recalculated from the new price and
  // not shifted from their old one.
  EXPECT_EQ(shop.update({"g"}, {{"price", 3000}}), kOk);
  EXPECT_EQ(shop.row("p")["priceListData"]["2"][0]["price"], 2000);
  q = shop.row("q");
  EXPECT_EQ(q["priceListData"]["2"][0]["price"], 2000);
  // Id 8 is missing from q's priceListIds, so its list is not counted. If it were, its discount of
  // 99999 would have refused the price 3000.
  EXPECT_EQ(q["priceListData"]["8"], TJson::array({auto_tier(1, 99999)}));
  // Wholesale tiers follow the same rule, 3000 - 500 = 2500. The second tier has autoAdjust false
  // and keeps its 7.
  EXPECT_EQ(q["arrayPriceWholesales"][0]["priceWholesale"], 2500);
  EXPECT_EQ(q["arrayPriceWholesales"][1]["priceWholesale"], 7);

  // Both products hold a discount of 1000 in list 2, and the message names p. The price lists are
  // reported before q's wholesale discount of 500, which would fail at this price as well.
  EXPECT_EQ(shop.update({"g"}, {{"price", 500}}),
            refusal("Số tiền giảm tự động (1000) của bảng giá bán phải nhỏ hơn giá bán mới (500) của sản phẩm p"));
  // Emptying the ids takes p's list out of the count although its data stays stored, so the next
  // refusal moves on to q.
  shop.set("p", {{"priceListIds", TJson::array()}});
  EXPECT_EQ(shop.update({"g"}, {{"price", 900}}),
            refusal("Số tiền giảm tự động (1000) của bảng giá bán phải nhỏ hơn giá bán mới (900) của sản phẩm q"));
  // With q's list out of the count too, its wholesale tier is what remains. The discount must be
  // strictly smaller than the price, so 500 against 500 is refused.
  shop.set("q", {{"priceListIds", TJson::array()}});
  EXPECT_EQ(shop.update({"g"}, {{"price", 500}}),
            refusal("Số tiền giảm tự động (500) của giá sỉ phải nhỏ hơn giá bán mới (500) của sản phẩm q"));
}

}  // namespace
