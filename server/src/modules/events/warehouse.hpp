#pragma once
// Names and numbers of the warehouse: the events it raises, the direction
// (`type`) and kind (`action`) of a stock movement, and the document kinds
// of `referFromName`. Listeners compare names byte for byte, so raisers and
// listeners both use these constants.
#include <cstdint>
#include <string_view>

namespace mirel {

// Raised by the stock-check routes on every save; the warehouse and product
// listeners act only on a completed check (status 1).
inline constexpr std::string_view kCreateCheckInventory = "Create_Check_Inventory";
inline constexpr std::int64_t kCheckInventoryCompleted = 1;
inline constexpr std::int64_t kCheckInventorySaved = 2;  // saved, still being counted
inline constexpr std::int64_t kCheckInventoryCancelled = 3;

// WareHouses.type / WareHouseLines.type.
inline constexpr std::int64_t kGoodsIn = 1;
inline constexpr std::int64_t kGoodsOut = 0;

// WareHouses.action: the kind of a movement.
inline constexpr std::int64_t kActionImportReceived = 1;
inline constexpr std::int64_t kActionSale = 2;
inline constexpr std::int64_t kActionReturnOrder = 3;
inline constexpr std::int64_t kActionGoodsBack = 4;  // a sale cancelled, an export voucher deleted
inline constexpr std::int64_t kActionCostAdjusted = 5;
inline constexpr std::int64_t kActionStockAdjusted = 6;
inline constexpr std::int64_t kActionReturnImport = 7;
inline constexpr std::int64_t kActionProductRemoved = 8;
inline constexpr std::int64_t kActionStockOpened = 9;
inline constexpr std::int64_t kActionExportOrder = 10;
inline constexpr std::int64_t kActionSaleEdited = 11;
inline constexpr std::int64_t kActionSaleEditedOut = 12;  // goods-out lines of a kind 11 movement
inline constexpr std::int64_t kActionStockTrackingOff = 13;
inline constexpr std::int64_t kActionSaleIngredient = 21;
inline constexpr std::int64_t kActionReturnOrderCancelled = 31;
inline constexpr std::int64_t kActionGoodsBackIngredient = 41;
inline constexpr std::int64_t kActionDebtGoodsCreated = 61;
inline constexpr std::int64_t kActionDebtGoodsRepaid = 62;
inline constexpr std::int64_t kActionDebtGoodsDeleted = 63;
inline constexpr std::int64_t kActionDebtGoodsRepayCancelled = 64;
inline constexpr std::int64_t kActionRentPickup = 71;
inline constexpr std::int64_t kActionRentCompleted = 72;
inline constexpr std::int64_t kActionRentCancelled = 73;
inline constexpr std::int64_t kActionStockCheck = 81;
inline constexpr std::int64_t kActionImportCostChanged = 91;
inline constexpr std::int64_t kActionImportCancelled = 111;
inline constexpr std::int64_t kActionReturnImportCancelled = 112;


}  // namespace mirel
