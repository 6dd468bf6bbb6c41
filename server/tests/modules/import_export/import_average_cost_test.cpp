// The moving-average cost of received goods: shares of the net amount per
// class, base units across unit variants, and the readings that end in 0
// or null.
#include "modules/import_export/import_average_cost.hpp"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

// Checks compute_import_average_costs on hand-made products and lines, with no server or database.
// Stock, receipt and cost are brought to the class's base unit through ratioToBaseUnit, and the
// net amount is split by quantity times price. The new cost is the value of the stock plus the
// class's share, divided by the combined quantity. The small builders keep a case to a few short
// lines, and entry gives the expected reading of one class.
Json product(Json classify, double ratio, double stock, double cost, Json keeps_stock = true) {
  return {{"enableInventory", std::move(keeps_stock)},
          {"classifyId", std::move(classify)},
          {"ratioToBaseUnit", ratio},
          {"noInventory", stock},
          {"priceCost", cost}};
}

Json line(const std::string& id, Json quantity, Json price) {
  return {{"productId", id}, {"quantity", std::move(quantity)}, {"priceCost", std::move(price)}};
}

Json entry(Json cost, Json stock, Json previous) {
  return {
      {"priceCost", std::move(cost)}, {"noInventory", std::move(stock)}, {"previousPriceCost", std::move(previous)}};
}

TEST(ImportAverageCost, SpreadsTheNetAmountPerClassInBaseUnits) {
  const Json products = {{"x", product("k1", 1, 10, 50)}, {"y", product("k2", 12, 2, 240)}};
  // The lines are worth 600 and 300, so the net of 810 splits into 540 and 270. For k1 that gives
  // (10 x 50 + 540) / 20 = 52. For k2 the stock is 2 x 12 = 24 at 240 / 12 = 20, so (480 + 270) /
  // 36 = 20.8333.
  const Json result = compute_import_average_costs(810, {line("x", 10, 60), line("y", 1, 300)}, products);
  EXPECT_EQ(result.dump(), Json({{"k1", entry(52, 20, 50)}, {"k2", entry(20.833333333333332, 36, 20)}}).dump());
}

TEST(ImportAverageCost, CountsOnlyStockLinesAndFoldsVariantsOfAClass) {
  struct Case {
    const char* name;
    double net;
    Json lines;
    Json products;
    Json expected;
  };
  const Json variants = {{"a", product("k", 1, 10, 10)}, {"b", product("k", 12, 1, 144)}};
  // A combined quantity of 0 gives a null cost instead of a division: -5 in stock plus 5 received.
  // Quantity text that is no number, such as "abc", counts as 0, and a null classifyId is grouped
  // under the key "null".
  const Case cases[] = {
      {"no counted line", 100, {line("off", 1, 10)}, {{"off", product("k", 1, 0, 0, false)}}, Json::object()},
      {"a line without stock takes no share",
       100,
       {line("a", 10, 10), line("off", 5, 10)},
       {{"a", product("k", 1, 0, 10)}, {"off", product("z", 1, 0, 0, false)}},
       {{"k", entry(10, 10, 10)}}},
      // S from the first line (10 x 1), P from the last (144 / 12 = 12),
      // previous from the first (10 / 1).
      {"unit variants add up",
       240,
       {line("a", 10, 10), line("b", 1, 140)},
       variants,
       {{"k", entry((10 * 12 + 240) / 32.0, 32, 10)}}},
      {"T of zero gives no share", 100, {line("a", 0, 10)}, {{"a", product("k", 1, 4, 5)}}, {{"k", entry(5, 4, 5)}}},
      {"stock and receipt cancel out",
       50,
       {line("a", 5, 10)},
       {{"a", product("k", 1, -5, 5)}},
       {{"k", entry(nullptr, 0, 5)}}},
      {"ratio 0", 50, {line("a", 5, 10)}, {{"a", product("k", 0, 3, 5)}}, {{"k", entry(nullptr, 0, nullptr)}}},
      {"numbers as text, no classify",
       120,
       {line("a", "12", "10"), line("a", "abc", 10)},
       {{"a", product(nullptr, 1, 0, 1)}},
       {{"null", entry(10, 12, 1)}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_import_average_costs(c.net, c.lines, c.products).dump(), c.expected.dump()) << c.name;
  }
}

}  // namespace
