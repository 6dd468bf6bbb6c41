/*
 * Turns a payload's products and stock changes into movement lines, and splits payload entries
 * into rises and falls. The line builder first indexes the products by classify, keeping the one
 * with the smallest ratio, then joins the change entries to that index by key. The filters can run
 * beforehand, so that goods in and goods out become separate movements. Inputs are copied, not
 * changed, and nothing touches the database. Numbers are read leniently: unreadable text becomes
 * NaN instead of an error.
 */
#include "modules/warehouse/stock_lines.hpp"

#include <cmath>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Keeps the products whose key passes `replaces(kept, candidate)`.
template <class Replaces>
Json index_by_classify(const Json& products, Replaces replaces) {
  Json out = Json::object();
  if (!products.is_object()) return out;
  for (const Json& product : products) {
    const std::string key = json_text_integers_kept_field(product, "classifyId");
    auto it = out.find(key);
    // A replacement overwrites the value in place, so the key keeps the position where it was
    // first seen.
    if (it == out.end())
      out[key] = product;
    else if (replaces(*it, product))
      *it = product;
  }
  return out;
}

template <class Keep>
std::vector<Json> lines_where(const Json& lines, Keep keep) {
  std::vector<Json> out;
  if (!lines.is_array()) return out;
  for (const Json& line : lines) {
    // `keep` gets the counted quantity first and the stock the app showed second; swapping them
    // would turn rises into falls.
    if (keep(number_field_unreadable_nan(line, "quantity"), number_field_unreadable_nan(line, "appInventory"))) out.push_back(line);
  }
  return out;
}

template <class Keep>
std::vector<std::pair<std::string, Json>> keys_where(const Json& base_products, const Json& changes, Keep keep) {
  std::vector<std::pair<std::string, Json>> out;
  for (auto it = base_products.begin(); base_products.is_object() && it != base_products.end(); ++it) {
    const Json* change = member_of(changes, it.key());
    // The walk follows the base products, so a change whose key has no product there is left out,
    // as is a product without a change.
    if (change != nullptr && keep(number_field_unreadable_nan(*change, "changeMoney"))) out.emplace_back(it.key(), it.value());
  }
  return out;
}

template <class Keep>
StockChangeEntries entries_where(const StockChangeEntries& entries, Keep keep) {
  StockChangeEntries out;
  for (const auto& entry : entries) {
    if (keep(read_stock_change(entry.second).changeQuantity)) out.push_back(entry);
  }
  return out;
}

}  // namespace

Json base_unit_products_by_classify_in_warehouse(const Json& products) {
  return index_by_classify(products, [](const Json& kept, const Json& candidate) {
    // Ratios 12, 1, 1 keep the second product: !(1 >= 12) replaces the first, while !(1 >= 1)
    // leaves the tie with the earlier one.
    return !(number_field_unreadable_nan(candidate, "ratioToBaseUnit") >= number_field_unreadable_nan(kept, "ratioToBaseUnit"));
  });
}

Json products_by_classify(const Json& products) {
  return index_by_classify(products, [](const Json&, const Json&) { return true; });
}

MovementLines build_stock_movement_lines(const StockChangeEntries& entries, const Json& products,
                                         const LineContext& context, bool absolute) {
  const Json base = base_unit_products_by_classify_in_warehouse(products);
  MovementLines out;
  for (const auto& [key, record] : entries) {
    const Json* product = member_of(base, key);
    // A skipped entry adds nothing to the totals either, so they agree with the lines returned.
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    // Costs are multiplied and stock is divided by the same r, which keeps stock value unchanged:
    // with r = 2, a cost of 500 and a stock of 30 become 1000 and 15, both worth 15000. Quantity
    // and money are taken over without r.
    const double r = number_field_unreadable_nan(*product, "ratioToBaseUnit");
    const StockChange change = read_stock_change(record);
    // With `absolute`, a change of -3 worth -1500 gives a line of 3 and 1500, and the direction is
    // left to the type and action of the context.
    const double m = absolute ? std::fabs(change.changeMoney) : change.changeMoney;
    const double q = absolute ? std::fabs(change.changeQuantity) : change.changeQuantity;
    out.lines.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                          .classifyId = key,
                                          .contactId = context.contactId,
                                          .employeeId = context.employeeId,
                                          .time = context.time,
                                          .quantity = q,
                                          .priceCost = change.priceCostWareHouse * r,
                                          .averagePriceCost = change.priceCostAfter * r,
                                          .netAmount = m,
                                          .noInventory = change.noInventoryAfter / r,
                                          .ratioToBaseUnit = r,
                                          .type = context.type,
                                          .action = context.action});
    out.netAmount += m;
    out.quantity = quantity_sum(out.quantity, q);
  }
  return out;
}

std::vector<Json> next_line_counted_above_app_inventory(const Json& lines) {
  // Counted 7 against 5 shown lands here; 5 against 5 lands in neither list.
  return lines_where(lines, [](double counted, double shown) { return counted > shown; });
}
std::vector<Json> next_line_counted_below_app_inventory(const Json& lines) {
  return lines_where(lines, [](double counted, double shown) { return shown > counted; });
}

std::vector<std::pair<std::string, Json>> next_key_with_money_increase(const Json& base_products, const Json& changes) {
  return keys_where(base_products, changes, [](double money) { return money > 0; });
}
std::vector<std::pair<std::string, Json>> next_key_with_money_decrease(const Json& base_products, const Json& changes) {
  return keys_where(base_products, changes, [](double money) { return money < 0; });
}

StockChangeEntries next_entry_with_quantity_increase(const StockChangeEntries& entries) {
  return entries_where(entries, [](double q) { return q > 0; });
}
StockChangeEntries next_entry_with_quantity_decrease(const StockChangeEntries& entries) {
  return entries_where(entries, [](double q) { return q < 0; });
}

StockMovementLine import_document_line(const Json& line, const Json& product, const Json& classifies,
                                       const LineContext& context) {
  const double ratio = number_field_unreadable_nan(product, "ratioToBaseUnit");
  // A classify that `classifies` lacks gives null, whose figures read as 0, so with an ordinary
  // ratio the line gets an average cost and stock of 0.
  const Json& cls = field_or_null(classifies, json_text_integers_kept_field(product, "classifyId"));
  const double quantity = number_field_unreadable_nan(line, "quantity");
  // The unit cost comes from the line's net amount, not from a price field: 120000 for 4 pieces
  // gives 30000.
  const double net = number_field_unreadable_nan(line, "netAmount");
  return StockMovementLine{.productId = clone_field_value(line, "productId"),
                           .classifyId = clone_field_value(product, "classifyId"),
                           .contactId = context.contactId,
                           .employeeId = context.employeeId,
                           .time = context.time,
                           .quantity = quantity,
                           .priceCost = net / quantity,
                           .averagePriceCost = ratio * number_field_unreadable_nan(cls, "priceCost"),
                           .netAmount = net,
                           .noInventory = number_field_unreadable_nan(cls, "noInventory") / ratio,
                           .ratioToBaseUnit = ratio,
                           .type = context.type,
                           .action = context.action};
}

}  // namespace mirel
