#pragma once
// The document kinds that entries and movements refer to (referFromName,
// referName): one spelling for every module that writes or reads them.
#include <string_view>

namespace mirel {

inline constexpr std::string_view kReferSellOrder = "Sell_Order";
inline constexpr std::string_view kReferRentOrder = "Rent_Order";
inline constexpr std::string_view kReferRepairOrder = "Repair_Order";
inline constexpr std::string_view kReferReturnOrder = "Return_Order";
inline constexpr std::string_view kReferImportOrder = "Import_Order";
inline constexpr std::string_view kReferReturnImport = "Return_Import";
inline constexpr std::string_view kReferExportOrder = "Export_Order";
inline constexpr std::string_view kReferCheckInventory = "Check_Inventory";
inline constexpr std::string_view kReferProduct = "Product";
inline constexpr std::string_view kReferDebtGoods = "Debt_Goods";
// The cash entry of a pay-book payment; its referFromId is the payBookId.
inline constexpr std::string_view kReferPayBook = "PayBook";

// The documents whose debts are paid through order payments: sales and their
// returns, imports and their returns to the supplier.
constexpr bool is_order_document(std::string_view kind) {
  return kind == kReferSellOrder || kind == kReferReturnOrder || kind == kReferImportOrder ||
         kind == kReferReturnImport;
}

}  // namespace mirel
