#pragma once
// Tax-line entries: one order line turned into the future TaxLines rows of
// its product or components, each with its quantity, its share of the line's
// money, its rates and whether it counts in the revenue books (taxMoney), in
// the inventory book (taxStock) or both; and the merge of an order's entries.
// Pure functions over records already loaded; nothing here fails.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "modules/accounting/line_breakdowns.hpp"

namespace mirel {

// What all entries of one order share.
struct TaxLineContext {
  std::string shop_id;
  std::string refer_id;    // the order's id
  Json time;               // the booking time, normalised when inserted
  std::string refer_name;  // "Sell_Order", "Return_Order", ...
};

// One future TaxLines row.
struct TaxLineEntry {
  std::string shop_id;
  std::string product_id;
  std::string p_tax_id;  // the product's pTaxId when truthy, else product_id
  std::string refer_name;
  std::string refer_id;
  Json time;
  double vat_rate = 1;
  double tncn_rate = 0.5;
  double price = 0;  // net_amount / quantity when quantity > 0, else 0
  double net_amount = 0;
  double quantity = 0;
  bool tax_money = true;
  bool tax_stock = true;
};

// A member read as a number when it is a number or a text that reads as one
// once trimmed; else the fallback (booleans too).
double read_number_or(const Json& record, std::string_view key, double fallback);
// The number under the ingredient id in the row's ingredientQuantities
// (ingredientPrices); 0 when there is none that reads.
double ingredient_quantity_of(const Json& row, std::string_view id);
double ingredient_price_of(const Json& row, std::string_view id);

// One entry for the product; `rates` (vatRate, tncnRate) replaces the
// product's own rates (1 and 0.5 when it has none).
TaxLineEntry make_tax_line_entry(const TaxLineContext& context, const Json& product, double quantity, double amount,
                                 bool tax_money, bool tax_stock,
                                 std::optional<std::pair<double, double>> rates = std::nullopt);

// The entries of one line: `quantity` already in the unit of `product`,
// `breakdowns` the line's LineBreakdowns rows, `products` the order's
// product map, `tax_money` the writer's flag. By the line's productType (a
// whole JSON number 1..5; anything else gives none): 1 the product, money
// and stock; 2 the product's money without stock and its ingredients' stock
// without money; 4 a combo's money shared over the components found (by
// recipe quantity x recorded price, equally when that total is not
// positive), so that the shares add up to the line's netAmount, each
// component by the kind its breakdown rows give it (a row with a containId:
// the held product; an ingredient row: complex, money on itself and stock on
// its ingredients; no row: plain, both), never by its kind in the catalogue
// today; 5 the held product at quantity x containQuantity with the line's
// money.
std::vector<TaxLineEntry> build_line_tax_entries(const TaxLineContext& context, const Json& line, double quantity,
                                                 const Json& product, const std::vector<Json>& breakdowns,
                                                 const ProductMap& products, bool tax_money);

// Whether the line's entries read its breakdown rows: a truthy productType
// whose number, cut toward zero, is not 1 (missing, falsy and 1 are plain).
bool line_reads_breakdowns(const Json& line);

// Quantity and netAmount negated, everything else as it was (returns).
std::vector<TaxLineEntry> negate_tax_entries(std::vector<TaxLineEntry> entries);

// One entry per (productId, taxMoney, taxStock), in first-appearance order:
// the first keeps its rates and pTaxId, later ones add their quantity and
// money; price recomputed.
std::vector<TaxLineEntry> merge_tax_entries(std::vector<TaxLineEntry> entries);

}  // namespace mirel
