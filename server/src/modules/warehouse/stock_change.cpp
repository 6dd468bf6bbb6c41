/*
 * Reads the per-classify records of an `inventoryData` payload into plain doubles and flattens
 * that object into a list of pairs for the line builders to filter and walk. Bad input raises no
 * error here, so a 0 or NaN travels on into the caller's arithmetic.
 */
#include "modules/warehouse/stock_change.hpp"

#include "text/json_fields.hpp"

namespace mirel {

StockChange read_stock_change(const Json& record) {
  auto read = [&](std::string_view key) { return number_field_unreadable_nan(record, key); };
  return StockChange{.changeQuantity = read(kChangeQuantity),
                     .changeMoney = read(kChangeMoney),
                     .noInventoryAfter = read(kNoInventoryAfter),
                     .priceCostAfter = read(kPriceCostAfter),
                     .priceCostWareHouse = read(kPriceCostWareHouse),
                     .previousPriceCost = read(kPreviousPriceCost),
                     .priceCostInSellOrder = read(kPriceCostInSellOrder)};
}

StockChangeEntries list_stock_change_entries(const Json& inventory_data) {
  StockChangeEntries entries;
  if (!inventory_data.is_object()) return entries;
  // Key and record are copied, so the list does not depend on the payload's lifetime.
  for (auto it = inventory_data.begin(); it != inventory_data.end(); ++it) entries.emplace_back(it.key(), it.value());
  return entries;
}

}  // namespace mirel
