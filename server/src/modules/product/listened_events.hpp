#pragma once
// Names of events the product listener follows whose raising modules have no
// constant for them that the listener can include: stock checks, rent pickup
// and completion, and the goods debts (the money module names some of them,
// but its events header cannot be included beside the import/export one:
// both define the import statuses). Kept in a namespace of their own so that
// they never clash with the raisers' constants once those exist.
// TODO(merge): use the raisers' own constants once they are built and can be
// included together (warehouse for the stock check, money for the goods
// debts, rent_order for the rentals) and remove these.
#include <string_view>

namespace mirel::product_listened {

inline constexpr std::string_view kCreateCheckInventory = "Create_Check_Inventory";
inline constexpr std::string_view kCreateDebtGoods = "Create_DebtGoods";
inline constexpr std::string_view kDeleteDebtGoods = "Delete_DebtGoods";
inline constexpr std::string_view kCancelPayDebtGoodsData = "Cancel_Pay_DebtGoods_Data";
inline constexpr std::string_view kPayDebtGoodsMultiRecall = "Pay_DebtGoods_MultiRecall";
inline constexpr std::string_view kProcessPickupRentOrder = "Process_Pickup_Rent_Order";
inline constexpr std::string_view kProcessCompleteRentOrder = "Process_Complete_Rent_Order";

}  // namespace mirel::product_listened
