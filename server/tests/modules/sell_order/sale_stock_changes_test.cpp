// Stock moves of a sale, per-status stamps, per-product goods totals, the
// money-row tests and the random order letters.
#include <gtest/gtest.h>

#include <vector>

#include "modules/orders/order_letters.hpp"
#include "modules/sell_order/money_row_checks.hpp"
#include "modules/sell_order/order_lookups.hpp"
#include "modules/sell_order/sale_stock_changes.hpp"
#include "modules/orders/tracking_time.hpp"

using namespace mirel;

namespace {

// Checks the small calculations behind a sale on hand-made values, without a database: stock
// moves, status stamps, product totals, checks on money rows and the random order letters. The
// tests share no state and can run in any order. Several compare dumped text, so key order and the
// difference between null and a number count as well.
TEST(SaleStockChanges, EntriesPerClassifyKeyAtTheCurrentCost) {
  // The number 7 and the text "7" fall under one key. 2 boxes of 12 and 5 pieces make 29 base
  // units: 40 - 29 leaves 11, and 29 at the base cost of 10 is 290. The box's own cost of 120 is
  // not used.
  const Json lines = Json::array({
      {{"productId", "box"}, {"classifyId", 7}, {"quantity", 2}, {"ratioToBaseUnit", 12}, {"priceCost", 120}},
      {{"productId", "piece"}, {"classifyId", "7"}, {"quantity", 5}, {"ratioToBaseUnit", 1}, {"priceCost", 10}},
  });
  const Json base = {
      {"7", {{"productId", "piece"}, {"priceCost", 10}, {"ratioToBaseUnit", 1}, {"noInventory", 40}}},
      {"9", {{"productId", "other"}, {"priceCost", 30}, {"ratioToBaseUnit", 0}, {"noInventory", 3}}},
  };
  const Json changes = build_sale_stock_changes(lines, base);
  EXPECT_EQ(changes.dump(),
            R"({"7":{"changeQuantity":-29,"changeMoney":-290,"noInventoryAfter":11,"priceCostAfter":10,)"
            R"("priceCostWareHouse":10,"previousPriceCost":10},)"
            // No line carries classify 9 and its ratio is 0: nulls.
            R"("9":{"changeQuantity":null,"changeMoney":null,"noInventoryAfter":null,"priceCostAfter":null,)"
            R"("priceCostWareHouse":null,"previousPriceCost":null}})");
}

TEST(SaleStockChanges, TrackingStampsReplaceTheirStatusOnly) {
  const Json order = {{"trackingTime", {{"2", "t2"}, {"5", "old"}}}};
  EXPECT_EQ(stamp_order_tracking_time(order, "new", 5).dump(), R"({"2":"t2","5":"new"})");
  // A trackingTime that is no object is replaced by a fresh one, and the status number becomes a
  // text key.
  EXPECT_EQ(stamp_order_tracking_time(Json{{"trackingTime", "bad"}}, 1, 4).dump(), R"({"4":1})");
  // The stamp goes into a copy; the order passed in keeps its old value.
  EXPECT_EQ(order["trackingTime"]["5"], "old");
}

TEST(SaleStockChanges, ProductAmountsSkipEmptyIdsAndZeroAmounts) {
  KeyedQuantities totals;
  add_product_amount(totals, "a", 2);
  add_product_amount(totals, "b", 1);
  add_product_amount(totals, "a", 3);
  add_product_amount(totals, "", 4);
  add_product_amount(totals, std::nullopt, 4);
  add_product_amount(totals, "c", 0);
  add_product_amount(totals, "c", std::nan(""));
  // "a" adds up to 2 + 3 = 5. "c" received just 0 and NaN, so it must have no entry, not even one
  // of 0.
  EXPECT_EQ(totals, (KeyedQuantities{{"a", 5}, {"b", 1}}));
}

TEST(SaleStockChanges, PayBookPaidMismatch) {
  const std::vector<Json> rows{{{"payBookId", "p"}, {"paid", 100}}};
  struct Case {
    Json recorded;
    // True when the recorded amount exceeds the paid 100 by more than a tiny rounding difference.
    // A lower amount or null is no hit, and the text "101" counts as a number.
    bool hit;
  } cases[] = {{100.0000005, false}, {101, true}, {50, false}, {"101", true}, {nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(find_pay_book_paid_mismatch(rows, Json{{"p", c.recorded}}), c.hit) << c.recorded;
}

TEST(SaleStockChanges, MoneyRowsOfTypeOne) {
  // A type of 1.7 passes as 1, so the fraction is ignored.
  const Json good = {{"amount", 10}, {"type", 1.7}, {"typeOfMoneyId", "cash"}};
  auto with = [&](const char* key, const Json& value) {
    Json row = good;
    row[key] = value;
    // The faulty row comes second, so a check that stopped at the first row would miss it.
    return std::vector<Json>{good, row};
  };
  EXPECT_FALSE(any_money_row_not_type_one(std::vector<Json>{good}));
  EXPECT_TRUE(any_money_row_not_type_one(with("amount", 0)));
  EXPECT_TRUE(any_money_row_not_type_one(with("type", 2)));
  EXPECT_TRUE(any_money_row_not_type_one(with("typeOfMoneyId", "")));
}

TEST(SaleStockChanges, OrderLettersAreSixCapitals) {
  bool saw_letter_outside_contact_codes = false;
  for (int i = 0; i < 200; ++i) {
    const std::string letters = random_order_letters();
    ASSERT_EQ(letters.size(), 6u);
    for (char c : letters) {
      ASSERT_TRUE(c >= 'A' && c <= 'Z') << letters;
      if (c == 'I' || c == 'J' || c == 'O') saw_letter_outside_contact_codes = true;
    }
  }
  // 200 draws give 1200 letters; with all 26 equally likely, the chance of seeing none of these
  // three is negligible.
  EXPECT_TRUE(saw_letter_outside_contact_codes);  // all 26 letters are drawn
}

}  // namespace
