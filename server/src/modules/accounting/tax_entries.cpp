/*
 * Splits an order line into tax entries by looking up two sources at once: the line's breakdown
 * rows, which hold the recipe and prices as recorded, and the product map, which supplies the ids
 * and rates. build_line_tax_entries indexes the rows by product, picks a branch by productType and
 * hands each combo component to combo_component_entries; every entry is made by
 * make_tax_line_entry. An ingredient or held product absent from the map is skipped rather than
 * reported. Negating and merging are separate passes over the finished entries, and no state
 * outlives a call.
 */
#include "modules/accounting/tax_entries.hpp"

#include <cmath>
#include <unordered_map>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::string product_id_text(const Json& record, std::string_view key) {
  return scalar_text_field(record, key);
}

// A missing object, a missing id and an unreadable value all read as 0, so an ingredient without a
// recorded quantity still gets an entry, with quantity 0 and price 0.
double number_in_object(const Json& row, std::string_view object_key, std::string_view id) {
  const Json* object = get_object_field(row, object_key);
  if (!object) return 0;
  return present_number(member_of(*object, id)).value_or(0);
}

// The line's productType when it is a whole JSON number from 1 to 5.
std::optional<int> line_product_type(const Json& line) {
  const Json* value = member_of(line, "productType");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double type = value->get<double>();
  // The range is checked before the cast, so NaN, infinities and fractions such as 2.5 never reach
  // it. A 3 passes here but has no branch in build_line_tax_entries and yields no entries.
  if (type != std::floor(type) || type < 1 || type > 5) return std::nullopt;
  return static_cast<int>(type);
}

// Only an absent or unreadable containQuantity counts as 1; a stored 0 stays 0.
double contain_quantity_of(const Json& row) {
  return present_number(member_of(row, "containQuantity")).value_or(1);
}

double entry_price(double amount, double quantity) { return quantity > 0 ? amount / quantity : 0; }

// The entries of one combo component C at component quantity `q`, carrying
// `share` of the line's money.
void combo_component_entries(const TaxLineContext& context, const Json& component, const std::string& id, double q,
                             double share, const std::unordered_map<std::string, const Json*>& rows,
                             const ProductMap& products, bool tax_money, std::vector<TaxLineEntry>& out) {
  auto row = rows.find(id);
  if (row != rows.end() && truthy_field(*row->second, "containId")) {
    auto held = products.find(product_id_text(*row->second, "containId"));
    if (held == products.end()) return;
    // The quantity changes to the held product's unit while the money stays the same: 6 packs of
    // 12 with a share of 720 become 72 units at price 10.
    out.push_back(make_tax_line_entry(context, held->second, q * contain_quantity_of(*row->second), share, tax_money,
                                      true));
    return;
  }
  // A component counts as the kind it had when the line was broken down: a
  // complex one has its ingredient row there, a plain one none, whatever
  // the catalogue says of it now, so that the line books what was made up
  // (and what a return of it takes back).
  if (row == rows.end()) {
    out.push_back(make_tax_line_entry(context, component, q, share, tax_money, true));
    return;
  }
  // The component takes the money without stock and its ingredients below take the stock without
  // money, so neither book counts the same goods twice.
  out.push_back(make_tax_line_entry(context, component, q, share, tax_money, false));
  for (const std::string& part_id : string_elements_of(member_of(*row->second, "ingredientIds"))) {
    auto part = products.find(part_id);
    if (part == products.end()) continue;
    const double q2 = ingredient_quantity_of(*row->second, part_id);
    const double p2 = ingredient_price_of(*row->second, part_id);
    // The amount is the recorded ingredient price times the quantity, not a part of the share: 3
    // components using 2 units each at 5 give quantity 6 and amount 30.
    out.push_back(make_tax_line_entry(context, part->second, q2 * q, p2 * q2 * q, false, true));
  }
}

}  // namespace

double read_number_or(const Json& record, std::string_view key, double fallback) {
  return present_number(member_of(record, key)).value_or(fallback);
}

double ingredient_quantity_of(const Json& row, std::string_view id) {
  return number_in_object(row, "ingredientQuantities", id);
}

double ingredient_price_of(const Json& row, std::string_view id) {
  return number_in_object(row, "ingredientPrices", id);
}

TaxLineEntry make_tax_line_entry(const TaxLineContext& context, const Json& product, double quantity, double amount,
                                 bool tax_money, bool tax_stock, std::optional<std::pair<double, double>> rates) {
  TaxLineEntry entry;
  entry.shop_id = context.shop_id;
  entry.product_id = product_id_text(product, "productId");
  // An empty or null pTaxId also falls back to the product's own id.
  entry.p_tax_id = truthy_field(product, "pTaxId") ? product_id_text(product, "pTaxId") : entry.product_id;
  entry.refer_name = context.refer_name;
  entry.refer_id = context.refer_id;
  entry.time = context.time;
  entry.vat_rate = rates ? rates->first : read_number_or(product, "vatRate", 1);
  entry.tncn_rate = rates ? rates->second : read_number_or(product, "tncnRate", 0.5);
  entry.price = entry_price(amount, quantity);
  entry.net_amount = amount;
  entry.quantity = quantity;
  entry.tax_money = tax_money;
  entry.tax_stock = tax_stock;
  return entry;
}

std::vector<TaxLineEntry> build_line_tax_entries(const TaxLineContext& context, const Json& line, double quantity,
                                                 const Json& product, const std::vector<Json>& breakdowns,
                                                 const ProductMap& products, bool tax_money) {
  std::vector<TaxLineEntry> out;
  std::unordered_map<std::string, const Json*> rows;
  // If two rows name the same product, the later one wins. The map points into breakdowns, so that
  // vector must stay unchanged while the map is in use.
  for (const Json& row : breakdowns) rows.insert_or_assign(product_id_text(row, "lineProductId"), &row);
  const double amount = number_field(line, "netAmount");
  const std::string own_id = product_id_text(product, "productId");
  auto own_row = rows.find(own_id);
  // Without a row for the line's own product, type 2 still books its money entry, while types 4
  // and 5 book nothing.
  const Json* own = own_row == rows.end() ? nullptr : own_row->second;

  const std::optional<int> type = line_product_type(line);
  if (!type) return out;
  switch (*type) {
    case 1:
      out.push_back(make_tax_line_entry(context, product, quantity, amount, tax_money, true));
      break;
    case 2:
      out.push_back(make_tax_line_entry(context, product, quantity, amount, tax_money, false));
      if (!own) break;
      for (const std::string& id : string_elements_of(member_of(*own, "ingredientIds"))) {
        auto part = products.find(id);
        if (part == products.end()) continue;
        const double q = ingredient_quantity_of(*own, id) * quantity;
        out.push_back(make_tax_line_entry(context, part->second, q, ingredient_price_of(*own, id) * q, false, true));
      }
      break;
    case 4: {
      if (!own) break;
      // The money is shared over the components that are still in the
      // catalogue, so that the shares add up to the line's amount.
      double total = 0;
      int found = 0;
      const std::vector<std::string> ids = string_elements_of(member_of(*own, "ingredientIds"));
      for (const std::string& id : ids) {
        // This must skip the same ids as the loop below; otherwise total and found would cover
        // components that receive no share.
        if (!products.contains(id)) continue;
        total += ingredient_quantity_of(*own, id) * quantity * ingredient_price_of(*own, id);
        ++found;
      }
      const int parts = found == 0 ? 1 : found;
      for (const std::string& id : ids) {
        auto component = products.find(id);
        if (component == products.end()) continue;
        const double q = ingredient_quantity_of(*own, id) * quantity;
        // With amount 90 and one combo of 2 x 20 and 1 x 60, total is 100 and the shares are 36
        // and 54. If both prices were 0, each component would get 45.
        const double share = total > 0 ? ingredient_price_of(*own, id) * q * amount / total : amount / parts;
        combo_component_entries(context, component->second, id, q, share, rows, products, tax_money, out);
      }
      break;
    }
    case 5: {
      if (!own || !truthy_field(*own, "containId")) break;
      auto held = products.find(product_id_text(*own, "containId"));
      if (held == products.end()) break;
      out.push_back(make_tax_line_entry(context, held->second, quantity * contain_quantity_of(*own), amount, tax_money,
                                        true));
      break;
    }
    default:
      break;
  }
  return out;
}

// This test is wider than the one that selects a branch: a productType of 7 or 2.5 answers true
// here, yet build_line_tax_entries returns nothing for it.
bool line_reads_breakdowns(const Json& line) {
  const Json* type = member_of(line, "productType");
  return is_json_truthy(type) && read_integer_or_zero(type) != 1;
}

// The unit price keeps the value it was built with. Merging afterwards recomputes it, and a
// quantity below zero then gives price 0.
std::vector<TaxLineEntry> negate_tax_entries(std::vector<TaxLineEntry> entries) {
  for (TaxLineEntry& entry : entries) {
    entry.quantity = -entry.quantity;
    entry.net_amount = -entry.net_amount;
  }
  return entries;
}

std::vector<TaxLineEntry> merge_tax_entries(std::vector<TaxLineEntry> entries) {
  std::vector<TaxLineEntry> kept;
  std::unordered_map<std::string, std::size_t> index;
  for (TaxLineEntry& entry : entries) {
    // The flags are part of the key, so a product's money-only entry and its stock-only entry, as
    // from a complex product that is also an ingredient elsewhere, stay separate.
    std::string key = entry.product_id + (entry.tax_money ? "_true" : "_false") + (entry.tax_stock ? "_true" : "_false");
    // kept.size() is the position the entry takes if it is pushed next. Positions are stored
    // instead of pointers because kept may reallocate as it grows.
    auto [it, added] = index.try_emplace(std::move(key), kept.size());
    if (added) {
      kept.push_back(std::move(entry));
      continue;
    }
    kept[it->second].net_amount += entry.net_amount;
    kept[it->second].quantity += entry.quantity;
  }
  // Computed after all sums, this is the weighted average: 2 units for 20 and 1 unit for 16 give
  // 36 / 3 = 12.
  for (TaxLineEntry& entry : kept) entry.price = entry_price(entry.net_amount, entry.quantity);
  return kept;
}

}  // namespace mirel
