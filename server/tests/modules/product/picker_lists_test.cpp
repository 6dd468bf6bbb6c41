// The product pickers of the debt, export and rent screens over HTTP: rows
// and key orders, pages, the search with its ranking, and which products
// each picker leaves out.
#include <gtest/gtest.h>

#include "modules/product/picker_lists.hpp"
#include "product_list_fixture.hpp"
#include "schema/model.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::string> picker_keys(bool with_classify) {
  std::vector<std::string> keys{"productId"};
  for (FieldName column : kPickerProductColumns)
    if (column != FieldName("productId") && (with_classify || column != FieldName("classifyId")))
      keys.emplace_back(column.view());
  return keys;
}

TEST(PickerListsHttp, DebtAndExportPickersPageAndFilter) {
  ProductListShop shop;
  for (const char* path : {"/product/listWhenDebt", "/product/listWhenExportS2", "/product/listForRent"})
    EXPECT_EQ(shop.get(path), (TJson{{"error", nullptr}, {"products", TJson::array()}})) << path;

  std::vector<std::string> all = shop.seed_many("p", 22);
  shop.seed("linked", {{"containId", "p-00"}});
  shop.seed("untaxed", {{"enableTax", false}});
  shop.seed("gone", {{"active", false}});
  shop.seed("foreign", {{"shopId", kOtherShopId}});
  all.insert(all.begin(), {"untaxed", "linked"});

  TJson debt = shop.get("/product/listWhenDebt");
  EXPECT_EQ(keys_of(debt), (std::vector<std::string>{"error", "products"}));
  EXPECT_EQ(keys_of(debt["products"][0]), picker_keys(true));
  EXPECT_EQ(debt["products"][0]["textSearch"], "untaxed");
  expect_product_pages(shop, "/product/listWhenDebt", all);

  // Export: tax enabled and no contain link only, always the first 20.
  const std::vector<std::string> exportable = slice(all, 2, 20);
  EXPECT_EQ(shop.ids("/product/listWhenExportS2"), exportable);
  EXPECT_EQ(shop.ids("/product/listWhenExportS2?page=2"), exportable);
  EXPECT_EQ(keys_of(shop.get("/product/listWhenExportS2")["products"][0]), picker_keys(false));
}

TEST(PickerListsHttp, SearchNarrowsAndRanksByRelevance) {
  ProductListShop shop;
  shop.seed("short", {{"textSearch", "ao so mi"}});
  shop.seed("long", {{"textSearch", "ao so mi dai tay"}});
  shop.seed("apart", {{"textSearch", "ao khoac so"}});
  shop.seed("trousers", {{"textSearch", "quan"}});
  // Two words: every word begins a stored word; the whole text scores
  // higher, and shorter texts higher, whatever their age.
  EXPECT_EQ(shop.ids("/product/listWhenDebt?textSearch=ao%20so"), (std::vector<std::string>{"short", "apart", "long"}));
  EXPECT_EQ(shop.ids("/product/listWhenExportS2?textSearch=ao%20so"),
            (std::vector<std::string>{"short", "apart", "long"}));
  // One word: a plain containment test, newest first, as it came.
  EXPECT_EQ(shop.ids("/product/listWhenDebt?textSearch=o"), (std::vector<std::string>{"apart", "long", "short"}));
  EXPECT_EQ(shop.ids("/product/listWhenDebt?textSearch=QUAN"), std::vector<std::string>{});
  EXPECT_EQ(shop.ids("/product/listWhenDebt?textSearch="),
            (std::vector<std::string>{"trousers", "apart", "long", "short"}));
}

TEST(PickerListsHttp, RentListAndRefusals) {
  ProductListShop shop;
  shop.seed("rent-a", {{"isForRent", true}});
  shop.seed("rent-b", {{"isForRent", true}});
  shop.seed("plain");
  shop.seed("rent-gone", {{"isForRent", true}, {"active", false}});
  shop.seed("rent-foreign", {{"isForRent", true}, {"shopId", kOtherShopId}});
  shop.set("rent-a", {{"priceRent", 5000}});  // updated now: the most recent

  TJson rent = shop.get("/product/listForRent?page=2&textSearch=zzz");
  ASSERT_EQ(rent["products"].size(), 2u) << rent.dump();
  EXPECT_EQ(rent["products"][0]["productId"], "rent-a");
  EXPECT_EQ(rent["products"][1]["productId"], "rent-b");
  std::vector<std::string> every_field;
  for (const Field& field : lookup_model("Products").fields) every_field.push_back(field.name);
  EXPECT_EQ(keys_of(rent["products"][0]), every_field);

  expect_session_and_query_refusals(shop, "/product/listWhenDebt");
}

}  // namespace
