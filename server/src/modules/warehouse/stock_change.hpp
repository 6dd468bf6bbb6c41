#pragma once
// StockChange: the per-classify stock move that the order modules compute
// and send under the payload key `inventoryData` (an object from classify key
// text to one record). A shared header of the warehouse: builders write the
// records with these key names, readers look each key up by name (the order
// of a record's keys carries no meaning).
//
// Every figure counts in the base unit of the classify and per base unit;
// each is a JSON number or null (make_json_number).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace mirel {

inline constexpr std::string_view kStockChangeKey = "inventoryData";
// Signed change of stock: negative goods out, positive goods in.
inline constexpr std::string_view kChangeQuantity = "changeQuantity";
// Signed cost value of that change.
inline constexpr std::string_view kChangeMoney = "changeMoney";
// Stock after the change.
inline constexpr std::string_view kNoInventoryAfter = "noInventoryAfter";
// Average cost after the change.
inline constexpr std::string_view kPriceCostAfter = "priceCostAfter";
// Cost at which this change moves the goods.
inline constexpr std::string_view kPriceCostWareHouse = "priceCostWareHouse";
// Average cost before the change.
inline constexpr std::string_view kPreviousPriceCost = "previousPriceCost";
// In the records of a sale's edit, in place of priceCostWareHouse: the cost
// at which the sale took the goods out.
inline constexpr std::string_view kPriceCostInSellOrder = "priceCostInSellOrder";

// One record read leniently (the warehouse's payload reading: a missing key
// or a record that is no object reads 0, a text that is no number NaN).
struct StockChange {
  double changeQuantity = 0;
  double changeMoney = 0;
  double noInventoryAfter = 0;
  double priceCostAfter = 0;
  double priceCostWareHouse = 0;
  double previousPriceCost = 0;
  double priceCostInSellOrder = 0;
};
StockChange read_stock_change(const Json& record);

// The (classify key, record) pairs of an inventoryData value in its key
// order; anything but an object gives none.
using StockChangeEntries = std::vector<std::pair<std::string, Json>>;
StockChangeEntries list_stock_change_entries(const Json& inventory_data);

}  // namespace mirel
