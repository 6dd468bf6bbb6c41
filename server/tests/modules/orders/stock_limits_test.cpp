// The stock rules held against goods going out: floor and out-of-stock
// shortages, their texts and inventory entries, and the recall line test.
#include <gtest/gtest.h>

#include "modules/orders/stock_limits.hpp"

using namespace mirel;

namespace {

// A product whose stock is kept, with noStoreNotSale as the floor it may not go below. Its
// noInventory stays at 3 in every case, which makes it visible that the rules judge the stock
// after the move and not this figure.
Json keeping_stock(const char* id, double floor) {
  return {{"productId", id},         {"productName", id}, {"enableInventory", true},
          {"noStoreNotSale", floor}, {"noInventory", 3},  {"ratioToBaseUnit", 1}};
}

// The change defaults to -1, goods going out. The cases for products marked out of stock pass
// their own, because there the direction decides.
Json after(double stock, double change = -1) { return {{"noInventoryAfter", stock}, {"changeQuantity", change}}; }

TEST(StockLimits, ShortageTexts) {
  // The second line has its productId as a number, while the last product below has the text "12".
  // They must match, or that text would carry the component prefix.
  const std::vector<Json> lines = {{{"productId", "shirt"}}, {{"productId", 12}}};
  const Json shirt = Json::parse(R"({"productId": "shirt", "productName": "Áo",
      "properties": [{"value": "Trắng"}, {"value": "M"}], "units": [{"unit": "Cái"}, {"unit": "Bộ"}], "unit": "Bộ"})");
  // Property values are joined with a dash inside the brackets. This product lists two units and
  // names its own, and the text shows that unit.
  EXPECT_EQ(format_out_of_stock_text(shirt, lines), " Áo [Trắng-M]( Bộ) hết hàng");
  // Only a component of the lines; odd property values leave empty places.
  const Json part = Json::parse(R"({"productId": "thread", "productName": "Chỉ",
      "properties": [{"value": "Đỏ"}, 5, {"value": null}, {"value": 2.5}], "units": [{"unit": "Cuộn"}]})");
  // The four properties give "Đỏ", nothing, nothing and "2.5", so three dashes stand in a row
  // between the two values. This product has a single unit and no unit field, and no unit is
  // shown.
  EXPECT_EQ(format_out_of_stock_text(part, lines), " [Thành phần - Nguyên liệu] Chỉ [Đỏ---2.5] hết hàng");
  // An empty property list gives no brackets at all, and a missing name leaves two spaces next to
  // each other.
  EXPECT_EQ(format_out_of_stock_text(Json{{"productId", "12"}, {"properties", Json::array()}}, lines), "  hết hàng");
}

TEST(StockLimits, FloorAndOutOfStockRules) {
  // The need has three states: null for not short, a number for a shortage against the floor, and
  // an empty object for a shortage that comes from the mark and has no amount.
  struct Case {
    const char* name;
    Json product;
    Json change;  // null: no change entry
    Json need;    // needMoreInventory, or null when not short
  };
  // Has no enableInventory, so only the outOfStock mark and the direction of the change can
  // decide.
  Json marked = {{"productId", "m"}, {"productName", "m"}, {"outOfStock", true}};
  Json marked_keeping = keeping_stock("k", 0);
  marked_keeping["outOfStock"] = true;
  // The missing amount is the floor minus the stock after: 0 - (-2) = 2 and 5 - 4.5 = 0.5, while
  // stock exactly at the floor is not short. For a marked product only a change below 0 counts.
  // The text " -2 " is read as a number despite its spaces, and a text that is no number does not
  // make a shortage.
  const std::vector<Case> cases = {
      {"below zero", keeping_stock("a", 0), after(-2), 2},
      {"exactly zero", keeping_stock("a", 0), after(0), nullptr},
      {"at the floor", keeping_stock("a", 5), after(5), nullptr},
      {"half below", keeping_stock("a", 5), after(4.5), 0.5},
      {"no change entry", keeping_stock("a", 5), nullptr, nullptr},
      {"null stock after", keeping_stock("a", 5), Json{{"noInventoryAfter", nullptr}}, nullptr},
      {"kept stock ignores the mark", marked_keeping, after(1), nullptr},
      {"marked, goods out", marked, after(-5, -1), Json::object()},
      {"marked, text out", marked, Json{{"changeQuantity", " -2 "}}, Json::object()},
      {"marked, goods back", marked, after(5, 3), nullptr},
      {"marked, nothing moves", marked, after(5, 0), nullptr},
      {"marked, unreadable", marked, Json{{"changeQuantity", "abc"}}, nullptr},
      {"marked, no change", marked, nullptr, nullptr},
  };
  const std::vector<Json> lines = {{{"productId", "a"}}};
  for (const Case& c : cases) {
    const Json base = {{"K", c.product}};
    // A null change leaves the key out of the map, so these cases test a product without an entry,
    // not one whose entry is null.
    const Json changes = c.change.is_null() ? Json::object() : Json{{"K", c.change}};
    const auto shortage = check_stock_limits(base, changes, lines);
    if (c.need.is_null()) {
      EXPECT_FALSE(shortage) << c.name;
      continue;
    }
    ASSERT_TRUE(shortage) << c.name;
    const Json& entry = shortage->inventoryData.at(0);
    // With a single shortage the whole message is just that entry's text; the separator only
    // appears from the second one on.
    EXPECT_EQ(shortage->message, entry["ms"]) << c.name;
    if (c.need.is_object())
      EXPECT_FALSE(entry.contains("needMoreInventory")) << c.name;
    else
      EXPECT_EQ(entry["needMoreInventory"].dump(), c.need.dump()) << c.name;
  }
}

TEST(StockLimits, ShortageListsEveryProductInMapOrder) {
  const std::vector<Json> lines = {{{"productId", "a"}}};
  // The keys are deliberately not in alphabetical order, so the result shows that the map's own
  // order is followed. The first is short by 1 - 0, the second is fine with 1 over a floor of 0,
  // and the third is short by 0 - (-1).
  const Json base = {
      {"undefined", keeping_stock("b", 1)}, {"ok", keeping_stock("c", 0)}, {"null", keeping_stock("a", 0)}};
  const Json changes = {{"undefined", after(0)}, {"ok", after(1)}, {"null", after(-1)}};
  const auto shortage = check_stock_limits(base, changes, lines);
  ASSERT_TRUE(shortage);
  // Product b is on no line and gets the component prefix. The two spaces after the bar are the
  // separator's own and the one each shortage text begins with.
  EXPECT_EQ(shortage->message, " [Thành phần - Nguyên liệu] b hết hàng |  a hết hàng");
  ASSERT_EQ(shortage->inventoryData.size(), 2u);
  const Json& first = shortage->inventoryData[0];
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  // The order of the keys is part of the check, so adding or moving a field in the entry breaks
  // it.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"classifies", "classifyId", "groupId", "productId", "productName", "properties",
                                      "unit", "unitBase", "units", "enableInventory", "outOfStock", "ratioToBaseUnit",
                                      "ms", "noInventory", "noStoreNotSale", "needMoreInventory"}));
  EXPECT_EQ(first["classifyId"], "undefined");  // the map's key, not the product's own
  // The product has no such field; the entry still carries the key, with null.
  EXPECT_EQ(first["classifies"], nullptr);
  // This is the stock from before the move, while the amount missing comes from the stock after
  // it.
  EXPECT_EQ(first["noInventory"], 3);
  EXPECT_EQ(first["needMoreInventory"], 1);
  EXPECT_EQ(shortage->inventoryData[1]["classifyId"], "null");
}

TEST(StockLimits, RecallOrReducedValueLines) {
  // The first line has no Product at all, so the test for a recall must pass over it and go on to
  // the second line.
  auto with_product = [](Json product) { return std::vector<Json>{{{"productId", "x"}}, {{"Product", product}}}; };
  EXPECT_FALSE(has_recall_or_reduced_value_lines(std::vector<Json>{{{"productId", "x"}}, {{"Product", nullptr}}}));
  // A recallId of null does not count, and hasReducedValue goes by its value: 0 says no, while the
  // 1 below says yes. Having the fields is not enough.
  EXPECT_FALSE(has_recall_or_reduced_value_lines(with_product({{"recallId", nullptr}, {"hasReducedValue", 0}})));
  EXPECT_TRUE(has_recall_or_reduced_value_lines(with_product({{"recallId", ""}})));
  EXPECT_TRUE(has_recall_or_reduced_value_lines(with_product({{"hasReducedValue", 1}})));
}

}  // namespace
