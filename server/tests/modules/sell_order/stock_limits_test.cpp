// The out-of-stock check, its texts and inventory entries.
#include <gtest/gtest.h>

#include <vector>

#include "modules/orders/stock_limits.hpp"

using namespace mirel;

namespace {

// Checks when an order runs short of stock and what is reported for it. Base products and stock
// changes are matched by classify id, and each shortage adds one text to the message and one entry
// to inventoryData. The lines below hold only "tea", which decides the wording: a product that is
// not on a line is labelled as a component.
const std::vector<Json> kLines{Json{{"productId", "tea"}}};

TEST(StockLimits, OutOfStockTexts) {
  EXPECT_EQ(format_out_of_stock_text(Json{{"productId", "tea"}, {"productName", "Trà"}}, kLines), " Trà hết hàng");
  // Milk is not among the lines, so it gets the component label. Property values are joined with
  // "-", and one without a value still takes its place as an empty text, which gives "Lớn--2".
  EXPECT_EQ(format_out_of_stock_text(Json{{"productId", "milk"},
                                          {"productName", "Sữa"},
                                          {"properties", {{{"value", "Lớn"}}, {{"name", "x"}}, {{"value", 2}}}},
                                          {"units", {1, 2}},
                                          {"unit", "hộp"}},
                                     kLines),
            " [Thành phần - Nguyên liệu] Sữa [Lớn--2]( hộp) hết hàng");
}

// Entry 1 falls below its floor and entry 2 is marked out of stock while goods go out, even with
// the change given as a string. Entry 3 ends exactly on its floor of 2, entry 4 gets goods back,
// and entry 5 has neither a floor nor a change, so these three pass.
TEST(StockLimits, FloorAndOutOfStockShortagesJoinedInMapOrder) {
  const Json base = {
      {"1",
       {{"productId", "tea"},
        {"productName", "Trà"},
        {"enableInventory", true},
        {"noStoreNotSale", 2},
        {"ratioToBaseUnit", 1},
        {"noInventory", 1}}},
      {"2", {{"productId", "cup"}, {"productName", "Ly"}, {"outOfStock", true}}},
      {"3", {{"productId", "ok"}, {"enableInventory", 1}, {"noStoreNotSale", 2}, {"ratioToBaseUnit", 1}}},
      {"4", {{"productId", "back"}, {"outOfStock", true}}},
      {"5", {{"productId", "untracked"}, {"enableInventory", true}}},
  };
  const Json changes = {{"1", {{"noInventoryAfter", -3}, {"changeQuantity", -4}}},
                        {"2", {{"changeQuantity", "-1"}}},
                        {"3", {{"noInventoryAfter", 2}}},
                        {"4", {{"changeQuantity", 2}}}};
  auto shortage = check_stock_limits(base, changes, kLines);
  ASSERT_TRUE(shortage);
  // The separator is " | " and each text starts with its own space, hence the two spaces after the
  // bar.
  EXPECT_EQ(shortage->message, " Trà hết hàng |  [Thành phần - Nguyên liệu] Ly hết hàng");
  // Stops the test here on a wrong count, since the entries are indexed below.
  ASSERT_EQ(shortage->inventoryData.size(), 2u);
  const Json& floor = shortage->inventoryData[0];
  std::vector<std::string> keys;
  for (auto it = floor.begin(); it != floor.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"classifies", "classifyId", "groupId", "productId", "productName", "properties",
                                      "unit", "unitBase", "units", "enableInventory", "outOfStock", "ratioToBaseUnit",
                                      "ms", "noInventory", "noStoreNotSale", "needMoreInventory"}));
  // The product has no classifyId field, so the value comes from its key in the base map.
  EXPECT_EQ(floor["classifyId"], "1");
  // What is missing is measured up to the floor, not up to zero: 2 - (-3) = 5.
  EXPECT_EQ(floor["needMoreInventory"], 5);
  EXPECT_EQ(shortage->inventoryData[1].size(), 13u);  // no floor keys

  // The changes still hold the short entries 1 and 2, but only classifies present in the base map
  // are checked.
  EXPECT_FALSE(check_stock_limits(Json{{"3", base["3"]}}, changes, kLines));
}

}  // namespace
