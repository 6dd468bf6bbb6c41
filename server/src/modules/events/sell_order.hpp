#pragma once
// The events the sell-order module raises, and the order kinds and states
// its payloads carry (SellOrders.kindOfOrder, statusOfOrder, subStatus).
// Listeners compare names byte for byte and ignore names they do not know, so
// raisers and listeners both name an event through these constants.
#include <string_view>

namespace mirel {

inline constexpr std::string_view kCreateSellOrder = "Create_Sell_Order";
inline constexpr std::string_view kUpdateSellOrder = "Update_Sell_Order";
inline constexpr std::string_view kChangeStatusSellOrder = "Change_Status_Sell_Order";
inline constexpr std::string_view kChangeSubStatus = "Change_Sub_Status";
inline constexpr std::string_view kChangeAddressToShip = "Change_Address_To_Ship";
inline constexpr std::string_view kDeleteSellOrder = "Delete_Sell_Order";
inline constexpr std::string_view kMergePreOrder = "Merge_Pre_Order";
inline constexpr std::string_view kSplitPreOrder = "Split_Pre_Order";
inline constexpr std::string_view kCreateReturnOrder = "Create_Return_Order";
inline constexpr std::string_view kCancelReturnOrder = "Cancel_Return_Order";
// Raised by the order payments: a payment taken on an order, and a pay-book
// payment of an order's debt deleted with the order payment it made.
inline constexpr std::string_view kPayOrder = "Pay_Order";
inline constexpr std::string_view kCancelPayData = "Cancel_Pay_Data";

// kindOfOrder (a return order is -1).
inline constexpr int kOrderKindReturn = -1;
inline constexpr int kOrderKindSale = 1;
inline constexpr int kOrderKindRepair = 2;
inline constexpr int kOrderKindRent = 3;

// statusOfOrder. A sale order waits for confirmation (1), is a pre-order (2),
// is rejected (3), delivering (4), received (5) or cancelled (6); a repair
// order is new (2), in repair (4), done (5) or cancelled (6).
inline constexpr int kOrderWaiting = 1;
inline constexpr int kOrderConfirmed = 2;
inline constexpr int kOrderRejected = 3;
inline constexpr int kOrderDelivering = 4;
inline constexpr int kOrderCompleted = 5;
inline constexpr int kOrderCancelled = 6;
// statusOfOrder of a return order.
inline constexpr int kOrderReturned = 7;
inline constexpr int kOrderReturnCancelled = 8;

// subStatus of a repair order in repair (status 4) that is fixed.
inline constexpr int kRepairFixed = 111;

}  // namespace mirel
