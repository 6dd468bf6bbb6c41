// The detail of one product group over HTTP: the group's own members from
// its first row, the classifies in the order first met, the units of each by
// their number, the record of a unit, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::vector<std::string> kGroupKeys = {
    "units",    "groupId",  "productName", "categories", "categoryId", "labelId",     "description",
    "location", "internalNote", "taxGroup", "vatRate",   "tncnRate",   "videos",      "vat",
    "images",   "publicOnWeb",  "enableTax", "productClassifies"};

const std::vector<std::string> kUnitRecordKeys = {
    "productId",     "unit",          "unitBase",       "unitId",          "ratioToBaseUnit",
    "price",         "priceCost",     "priceWholesale", "arrayPriceWholesales", "pricePromotion",
    "outOfStock",    "enableInventory", "noInventory",  "noDelivering",    "noStoreNotSale",
    "valueWarningInventory", "skuCode", "barCode",      "weight",          "expiryDate",
    "isForRent",     "priceRent",     "hasReducedValue", "isChargeByHour", "metaInfo",
    "ingredientIds", "ingredientQuantities", "toppingIds", "isTopping",    "isIngredient",
    "type",          "priceListIds",  "priceListData",  "mapInfoInTop",    "variantImages"};

// The productIds of a classify's unit records, in order.
std::vector<std::string> unit_ids_of(const TJson& classify) {
  std::vector<std::string> ids;
  for (const TJson& unit : classify["productUnits"]) ids.push_back(unit.value("productId", ""));
  return ids;
}

TEST(GroupDetailHttp, TheFirstRowGivesTheGroupAndClassifiesComeAsFirstMet) {
  ProductListShop shop;
  shop.add("t", {{"isTopping", true}});
  shop.add("i", {{"isIngredient", true}});
  const TJson first_properties = TJson::array({{{"name", "Màu"}, {"value", "Đỏ"}}});
  auto row = [&](const char* id, const TJson& classify, const TJson& order, TJson more = TJson::object()) {
    TJson record = {{"groupId", "g"}, {"classifyId", classify}, {"orderInGroup", order},
                    {"unitId", 0},    {"productName", id},     {"properties", TJson::array()}};
    record.update(more);
    shop.add(id, record);
  };
  // Seeded out of orderInGroup order; "z" is met first though "b" is lower.
  row("b-1", "b", 2, {{"unitId", 1}, {"properties", {{{"name", "Size"}}}}});
  row("z-1b", "z", nullptr, {{"unitId", 1}});
  row("z-3", "z", 1,
      {{"unitId", 3}, {"properties", first_properties}, {"enableTax", nullptr}, {"vat", 10},
       {"images", {"a.png"}}, {"units", {{{"unitId", 3}}, {{"unitId", 1}}}}, {"toppingIds", {"t", "x"}},
       {"ingredientIds", {"i"}}});
  row("z-1", "z", 3, {{"unitId", 1}, {"properties", {{{"name", "other"}}}}, {"vat", 5}});
  row("z-text", "z", 4);
  row("z-bad", "z", 5);
  row("none-1", nullptr, 6);
  row("none-2", nullptr, 7);
  row("z-gone", "z", 0, {{"active", false}});
  row("z-foreign", "z", 0, {{"shopId", kOtherShopId}});
  shop.store_raw("z-text", "unitId", std::string(" 2 "));
  shop.store_raw("z-bad", "unitId", std::string("abc"));

  TJson answer = shop.get("/product/group/g");
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "data"}));
  const TJson& group = answer["data"];
  EXPECT_EQ(keys_of(group), kGroupKeys);
  EXPECT_EQ(group["groupId"], "g");
  EXPECT_EQ(group["productName"], "z-3");
  EXPECT_EQ(group["vat"], 10);
  EXPECT_EQ(group["images"], TJson::array({"a.png"}));
  EXPECT_EQ(group["units"], (TJson::array({{{"unitId", 3}}, {{"unitId", 1}}})));
  EXPECT_EQ(group["enableTax"], true);

  const TJson& classifies = group["productClassifies"];
  ASSERT_EQ(classifies.size(), 3u);
  EXPECT_EQ(classifies[0]["classifyId"], "z");
  EXPECT_EQ(classifies[1]["classifyId"], "b");
  EXPECT_EQ(classifies[2]["classifyId"], nullptr);
  EXPECT_EQ(keys_of(classifies[0]), (std::vector<std::string>{"classifyId", "properties", "productUnits"}));
  EXPECT_EQ(classifies[0]["properties"], shop.get("/product/z-3")["product"]["properties"]);
  EXPECT_EQ(classifies[0]["properties"][0]["value"], "Đỏ");
  // By unit number: the unreadable text as 0, equal units in orderInGroup
  // order (nulls last), the spaced text as 2.
  EXPECT_EQ(unit_ids_of(classifies[0]), (std::vector<std::string>{"z-bad", "z-1", "z-1b", "z-text", "z-3"}));
  EXPECT_EQ(unit_ids_of(classifies[1]), (std::vector<std::string>{"b-1"}));
  EXPECT_EQ(unit_ids_of(classifies[2]), (std::vector<std::string>{"none-1", "none-2"}));

  const TJson& record = classifies[0]["productUnits"][4];
  EXPECT_EQ(keys_of(record), kUnitRecordKeys);
  EXPECT_EQ(record["unitId"], 3);
  EXPECT_EQ(record["toppingIds"], TJson::array({"t", "x"}));
  EXPECT_EQ(keys_of(record["mapInfoInTop"]), (std::vector<std::string>{"i", "t"}));
  EXPECT_EQ(record["mapInfoInTop"]["t"]["productName"], "t");
  EXPECT_EQ(classifies[0]["productUnits"][0]["mapInfoInTop"], TJson::object());
}

TEST(GroupDetailHttp, EnableTaxAndTheRefusals) {
  ProductListShop shop;
  shop.add("on", {{"enableTax", nullptr}});
  shop.add("off", {{"enableTax", false}});
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  shop.add("a b");

  EXPECT_EQ(shop.get("/product/group/on")["data"]["enableTax"], true);
  EXPECT_EQ(shop.get("/product/group/off")["data"]["enableTax"], false);
  const TJson one = shop.get("/product/group/a%20b")["data"];
  EXPECT_EQ(one["groupId"], "a b");
  ASSERT_EQ(one["productClassifies"].size(), 1u);
  EXPECT_EQ(unit_ids_of(one["productClassifies"][0]), (std::vector<std::string>{"a b"}));

  for (const char* id : {"gone", "foreign", "nope"})
    EXPECT_EQ(shop.get(std::string("/product/group/") + id), refusal(kMissingProduct)) << id;
  EXPECT_EQ(shop.server->get("/product/group/on"), (TJson{{"error", "not auth"}}));
}

}  // namespace
