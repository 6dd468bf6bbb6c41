// Product data and ingredient maps copied into order lines, and the check
// that an order's ingredients did not change since it was made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/line_ingredients.hpp"

using namespace mirel;

namespace {

// Copies product data and ingredient maps from a catalogue into order lines, then compares such
// maps to decide whether an order may still be updated. A line must be filled by the attach step
// before its ingredients can be compared, so the tests run the two in that order. The shared
// catalogue holds plain products, a package, a made product and a combo that contains the made
// one; tests that need a changed catalogue work on a copy.
const Json kIngredientCatalogue = {
    {"tea", {{"productId", "tea"}, {"type", 1}, {"classifyId", "c-tea"}, {"ratioToBaseUnit", 1}, {"priceCost", 5}}},
    {"box", {{"productId", "box"}, {"type", 1}, {"containId", "c1"}, {"classifyId", "c-tea"}, {"ratioToBaseUnit", 12}}},
    {"milk", {{"productId", "milk"}, {"type", 1}, {"classifyId", "c-milk"}, {"ratioToBaseUnit", 1}, {"priceCost", 2}}},
    {"latte",
     {{"productId", "latte"},
      {"type", 2},
      {"classifyId", "c-latte"},
      {"ingredientIds", {"milk", "tea"}},
      {"ingredientQuantities", {{"milk", 0.5}, {"tea", 1}}}}},
    {"combo",
     {{"productId", "combo"},
      {"type", 4},
      {"ingredientIds", {"latte", "tea"}},
      {"ingredientQuantities", {{"latte", 2}}}}},
    {"untyped", {{"productId", "untyped"}}},
};

// Runs one line through the attach step and returns it. The check is EXPECT_TRUE because the
// ASSERT macros can't be used in a function that returns a value.
Json attached(Json line, const Json& products = kIngredientCatalogue) {
  std::vector<Json> lines{std::move(line)};
  auto ok = attach_product_info_to_lines(lines, products);
  EXPECT_TRUE(ok) << (ok ? "" : ok.error().text());
  return lines.front();
}

TEST(LineIngredients, SimpleProductsAndPackages) {
  // Compared as text, so the order in which the keys are added to the line is part of the check.
  EXPECT_EQ(attached({{"productId", "tea"}}).dump(),
            R"({"productId":"tea","classifyId":"c-tea","ratioToBaseUnit":1,"productType":1,"ingredientsMap":{}})");
  // The box is type 1 in the catalogue, but its containId turns it into productType 5 on the line.
  const Json box = attached({{"productId", "box"}});
  EXPECT_EQ(box["productType"], 5);
  EXPECT_EQ(box["ingredientsMap"], Json::object());
  // No type: no productType, the map the line had stays; missing values null.
  const Json untyped = attached({{"productId", "untyped"}, {"ingredientsMap", {{"x", 1}}}});
  EXPECT_FALSE(untyped.contains("productType"));
  EXPECT_EQ(untyped["ingredientsMap"], Json({{"x", 1}}));
  EXPECT_EQ(untyped["classifyId"], nullptr);
}

TEST(LineIngredients, MadeProductsAndCombosWithTheirParts) {
  const Json latte = attached({{"productId", "latte"}});
  // Entries follow ingredientIds, milk before tea, each with its quantity from
  // ingredientQuantities and the rest from the ingredient's own product.
  EXPECT_EQ(latte["ingredientsMap"].dump(),
            R"({"milk":{"type":1,"quantity":0.5,"priceCost":2,"classifyId":"c-milk","ratioToBaseUnit":1},)"
            R"("tea":{"type":1,"quantity":1,"priceCost":5,"classifyId":"c-tea","ratioToBaseUnit":1}})");
  const Json combo = attached({{"productId", "combo"}});
  const Json& part = combo["ingredientsMap"]["latte"];
  EXPECT_EQ(part["type"], 2);
  EXPECT_EQ(part["quantity"], 2);
  // The nested map equals that of a single latte. Its quantities are not multiplied by the 2
  // lattes in the combo: milk stays 0.5, not 1.
  EXPECT_EQ(part["ingredients"], latte["ingredientsMap"]);
  EXPECT_EQ(combo["ingredientsMap"]["tea"]["quantity"], nullptr);  // no quantity stored for it
  EXPECT_FALSE(combo["ingredientsMap"]["tea"].contains("ingredients"));
}

TEST(LineIngredients, MissingProductsRefuseAndEarlierLinesKeepTheirChanges) {
  Json products = kIngredientCatalogue;
  // Without milk the latte fails directly, and the combo fails one level deeper, through its
  // latte; "gone" is itself unknown.
  products.erase("milk");
  for (const char* id : {"latte", "combo", "gone"}) {
    std::vector<Json> lines{{{"productId", "tea"}}, {{"productId", id}}};
    auto ok = attach_product_info_to_lines(lines, products);
    ASSERT_FALSE(ok) << id;
    EXPECT_EQ(ok.error().text(), "NOT_EXIST_PRODUCT") << id;
    // The tea line before the failing one is already filled in when the error comes back. The
    // lines are changed in place and not rolled back, so after a failure they may be partly
    // updated.
    EXPECT_EQ(lines[0]["productType"], 1) << id;
  }
}

TEST(LineIngredients, WhatCountsAsAChangeOfIngredients) {
  const Json base = {{"a", {{"quantity", 2}, {"priceCost", 1}}}, {"b", {{"quantity", 1}}}};
  // Returns a copy of the base map with one entry replaced or added, so each case differs from the
  // base in a single key.
  auto with = [&](const char* key, const Json& entry) {
    Json map = base;
    map[key] = entry;
    return map;
  };
  // Only the keys, the quantities and the nested ingredients count. The text "2" equals the number
  // 2, and a different cost or type is ignored, while an entry of 0 in place of an object is a
  // change.
  struct Case {
    const char* what;
    Json other;
    bool differ;
  } cases[] = {
      {"same", base, false},
      {"cost and type only", with("a", {{"quantity", "2"}, {"priceCost", 9}, {"type", 4}}), false},
      {"quantity", with("a", {{"quantity", 3}}), true},
      {"one key more", with("c", {{"quantity", 1}}), true},
      {"falsy entry", with("b", 0), true},
      {"nested on one side", with("b", {{"quantity", 1}, {"ingredients", {{"x", {{"quantity", 1}}}}}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(ingredients_differ(base, c.other), c.differ) << c.what;
  const Json nested = with("b", {{"quantity", 1}, {"ingredients", {{"x", {{"quantity", 1}}}}}});
  // Nested maps are compared in depth: the outer quantities agree, but the inner 1 against 2 is a
  // difference.
  EXPECT_TRUE(ingredients_differ(nested, with("b", {{"quantity", 1}, {"ingredients", {{"x", {{"quantity", 2}}}}}})));
  // A value that is no object is treated like an empty map, so the two don't differ.
  EXPECT_FALSE(ingredients_differ(Json("no map"), Json::object()));
}

TEST(LineIngredients, AnUpdateIsRefusedWhenAComboChangedSinceTheOrder) {
  const std::vector<Json> stored{attached({{"productId", "combo"}}), attached({{"productId", "tea"}})};
  Json now = kIngredientCatalogue;
  // The latte quantity goes from 2 to 3 after the stored lines were filled. The new name is set
  // only in this later catalogue, and the refusal must quote it.
  now["combo"]["ingredientQuantities"]["latte"] = 3;
  now["combo"]["productName"] = "Combo sáng";
  std::vector<Json> fresh{{{"productId", "combo"}}};
  ASSERT_TRUE(attach_product_info_to_lines(fresh, now));
  auto refused = ensure_line_ingredients_unchanged(stored, now, fresh, now);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "INVALID_DATA: Thành phần của sản phẩm Combo sáng bạn đang cập nhật đã thay đổi so với lúc tạo đơn nên "
            "không thể cập nhật được. Bạn có thể hủy đơn và tạo đơn mới!");
  // A new cost price of an ingredient alone is no change.
  Json cheaper = kIngredientCatalogue;
  cheaper["milk"]["priceCost"] = 1;
  std::vector<Json> recosted{{{"productId", "combo"}}};
  ASSERT_TRUE(attach_product_info_to_lines(recosted, cheaper));
  // The milk price falls from 2 to 1, which changes the filled map but not its quantities, so the
  // update passes. The stored tea line has no counterpart among the new lines, and that alone is
  // no reason to refuse.
  EXPECT_TRUE(ensure_line_ingredients_unchanged(stored, kIngredientCatalogue, recosted, cheaper));
}

}  // namespace
