// The share rules that turn one order line into tax-line entries, and the
// merge of an order's entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/accounting/tax_entries.hpp"

using namespace mirel;

namespace {

// Feeds hand-built order lines, products and breakdown rows to the tax-entry functions and
// compares the entries they return, with no database. One table of cases drives
// build_line_tax_entries, and summary flattens each result to text so a whole list compares at
// once. The other tests start from make_tax_line_entry: one reads its fields directly, the other
// passes entries through merge_tax_entries and then negate_tax_entries.
const TaxLineContext kContext{"S", "O1", Json("2026-01-05T03:00:00.000Z"), "Sell_Order"};

// "P:quantity:amount:money:stock" per entry, so a case reads as one line.
std::vector<std::string> summary(const std::vector<TaxLineEntry>& entries) {
  std::vector<std::string> out;
  for (const TaxLineEntry& e : entries) {
    char text[160];
    // %g prints 300.0 as 300 and keeps six significant digits, which hides floating-point noise in
    // a computed share.
    std::snprintf(text, sizeof text, "%s:%g:%g:%d:%d", e.product_id.c_str(), e.quantity, e.net_amount, e.tax_money,
                  e.tax_stock);
    out.emplace_back(text);
  }
  return out;
}

ProductMap products_of(std::initializer_list<Json> rows) {
  ProductMap map;
  for (const Json& row : rows) map[row["productId"].get<std::string>()] = row;
  return map;
}

TEST(TaxEntries, ShareRulesByProductType) {
  const ProductMap products = products_of({
      {{"productId", "P"}, {"type", 1}},
      {{"productId", "A"}, {"type", 1}, {"price", 10}},
      {{"productId", "B"}, {"type", 1}, {"price", 4}},
      {{"productId", "X"}, {"type", 1}},
      {{"productId", "Y"}, {"type", 1}},
      {{"productId", "H"}, {"type", 1}},
      {{"productId", "K"}, {"type", 2}},
      {{"productId", "C"}, {"type", 4}},
      {{"productId", "W"}, {"type", 1}, {"containId", "H"}},
  });
  auto ingredients = [](const char* product, Json ids, Json quantities, Json prices) {
    return Json{{"lineProductId", product}, {"ingredientIds", ids}, {"ingredientQuantities", quantities},
                {"ingredientPrices", prices}};
  };
  // A component weighs quantity times price: X 1 * 20 = 20 and Y 2 * 20 = 40, so of 90 X takes
  // 20/60, which is 30, and Y takes 60.
  const Json combo_row = ingredients("C", {"X", "Y"}, {{"X", 1}, {"Y", 2}}, {{"X", 20}, {"Y", 20}});
  // With prices of 0 the weights add up to 0 and cannot divide the amount, so each component takes
  // 90 / 2 = 45 whatever its quantity.
  const Json free_combo = ingredients("C", {"X", "Y"}, {{"X", 1}, {"Y", 2}}, {{"X", 0}, {"Y", 0}});
  const Json gone_combo = ingredients("C", {"X", "GONE"}, {{"X", 1}, {"GONE", 2}}, {{"X", 20}, {"GONE", 20}});
  // The entries name H in place of W: 2 W per combo, each holding 6 by holds_six, give 12 H, and
  // the amount of 40 stays whole.
  const Json holder_combo = ingredients("C", {"W"}, {{"W", 2}}, {{"W", 5}});
  const Json holds_six = {{"lineProductId", "W"}, {"containId", "H"}, {"containQuantity", 6}};
  struct Case {
    const char* what;
    Json line;
    double quantity;
    const char* product;
    std::vector<Json> rows;
    std::vector<std::string> expected;
  };
  // The complex line keeps its amount of 50, while its ingredients are valued at quantity times
  // price: A 2 * 0.5 = 1 at 10, B 2 * 1 = 2 at 4. A holder line of 4 with containQuantity 10 gives
  // 40 H; the text x counts as 1 and gives 4. A productType of 3, a missing one, a fraction or a
  // text yields no entries.
  const Case cases[] = {
      {"plain", {{"productType", 1}, {"netAmount", 300}}, 3, "P", {}, {"P:3:300:1:1"}},
      {"complex keeps the money, ingredients the stock",
       {{"productType", 2}, {"netAmount", 50}},
       2,
       "K",
       {ingredients("K", {"A", "B"}, {{"A", 0.5}, {"B", 1}}, {{"A", 10}, {"B", 4}})},
       {"K:2:50:1:0", "A:1:10:0:1", "B:2:8:0:1"}},
      {"combo by value", {{"productType", 4}, {"netAmount", 90}}, 1, "C", {combo_row}, {"X:1:30:1:1", "Y:2:60:1:1"}},
      {"combo of zero value shares equally",
       {{"productType", 4}, {"netAmount", 90}},
       1,
       "C",
       {free_combo},
       {"X:1:45:1:1", "Y:2:45:1:1"}},
      {"combo component gone: the rest carries the whole amount",
       {{"productType", 4}, {"netAmount", 90}},
       1,
       "C",
       {gone_combo},
       {"X:1:90:1:1"}},
      {"combo without its row", {{"productType", 4}, {"netAmount", 90}}, 1, "C", {}, {}},
      {"combo component holding six", {{"productType", 4}, {"netAmount", 40}}, 1, "C", {holder_combo, holds_six},
       {"H:12:40:1:1"}},
      // A component's kind is the breakdown's: X has its ingredient row
      // (complex when broken down), K none (plain then), whatever their
      // kinds in the catalogue now.
      {"combo components by their breakdown's kinds",
       {{"productType", 4}, {"netAmount", 90}},
       1,
       "C",
       {ingredients("C", {"X", "K"}, {{"X", 1}, {"K", 2}}, {{"X", 20}, {"K", 20}}),
        ingredients("X", {"A"}, {{"A", 2}}, {{"A", 10}})},
       {"X:1:30:1:0", "A:2:20:0:1", "K:2:60:1:1"}},
      {"holder line", {{"productType", 5}, {"netAmount", 70}}, 4, "W",
       {{{"lineProductId", "W"}, {"containId", "H"}, {"containQuantity", 10}}}, {"H:40:70:1:1"}},
      {"holder without containQuantity", {{"productType", 5}, {"netAmount", 70}}, 4, "W",
       {{{"lineProductId", "W"}, {"containId", "H"}, {"containQuantity", "x"}}}, {"H:4:70:1:1"}},
      {"type 3", {{"productType", 3}, {"netAmount", 5}}, 1, "P", {}, {}},
      {"type missing", {{"netAmount", 5}}, 1, "P", {}, {}},
      {"type fractional", {{"productType", 1.5}, {"netAmount", 5}}, 1, "P", {}, {}},
      {"type as text", {{"productType", "1"}, {"netAmount", 5}}, 1, "P", {}, {}},
  };
  for (const Case& c : cases) {
    auto entries = build_line_tax_entries(kContext, c.line, c.quantity, products.at(c.product), c.rows, products, true);
    EXPECT_EQ(summary(entries), c.expected) << c.what;
  }
}

TEST(TaxEntries, EntryFieldsRatesAndPrice) {
  auto plain = make_tax_line_entry(kContext, {{"productId", "P"}}, 3, 300, true, true);
  EXPECT_EQ(plain.p_tax_id, "P");
  EXPECT_EQ(plain.vat_rate, 1);
  EXPECT_EQ(plain.tncn_rate, 0.5);
  EXPECT_EQ(plain.price, 100);
  EXPECT_EQ(plain.time, kContext.time);
  // A rate given as text is trimmed and read, while a boolean is not taken as a number and leaves
  // the default 0.5. Quantity 0 gives price 0 instead of a division by zero.
  auto linked = make_tax_line_entry(kContext, {{"productId", "P"}, {"pTaxId", "T"}, {"vatRate", " 7.5 "}, {"tncnRate", true}},
                                    0, 10, false, true);
  EXPECT_EQ(linked.p_tax_id, "T");
  EXPECT_EQ(linked.vat_rate, 7.5);
  EXPECT_EQ(linked.tncn_rate, 0.5);
  EXPECT_EQ(linked.price, 0);
  // The explicit pair is VAT first, TNCN second, and beats the product's own vatRate of 8.
  auto rent = make_tax_line_entry(kContext, {{"productId", "P"}, {"vatRate", 8}}, 2, 10, true, false, std::pair{5.0, 2.0});
  EXPECT_EQ(rent.vat_rate, 5);
  EXPECT_EQ(rent.tncn_rate, 2);
}

TEST(TaxEntries, MergeThenNegate) {
  std::vector<TaxLineEntry> entries = {
      make_tax_line_entry(kContext, {{"productId", "P"}, {"vatRate", 3}}, 2, 20, true, true),
      make_tax_line_entry(kContext, {{"productId", "Q"}}, 1, 5, true, false),
      make_tax_line_entry(kContext, {{"productId", "P"}, {"vatRate", 9}}, 3, 45, true, true),
      make_tax_line_entry(kContext, {{"productId", "P"}}, 1, 1, false, true),
  };
  // Entries join only when product and both flags agree: the first and third make 2 + 3 = 5 and 20
  // + 45 = 65, so the price becomes 65 / 5 = 13, and the first entry's rate of 3 stays. The last P
  // has another money flag and stays apart.
  auto merged = merge_tax_entries(entries);
  EXPECT_EQ(summary(merged), (std::vector<std::string>{"P:5:65:1:1", "Q:1:5:1:0", "P:1:1:0:1"}));
  EXPECT_EQ(merged[0].price, 13);
  EXPECT_EQ(merged[0].vat_rate, 3);
  auto negated = negate_tax_entries(merged);
  EXPECT_EQ(summary(negated), (std::vector<std::string>{"P:-5:-65:1:1", "Q:-1:-5:1:0", "P:-1:-1:0:1"}));
  EXPECT_EQ(negated[0].price, 13);
}

}  // namespace
