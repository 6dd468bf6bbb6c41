#pragma once
// Names of the events the sell orders raise and the order status numbers
// that other modules tell apart. Listeners compare names exactly and ignore
// the others, so a name is written only here.
#include <string_view>

namespace mirel::sell_order_events {

// Payloads:
//   Create_Sell_Order         {order, mapProducts, ...}
//   Change_Status_Sell_Order  {order, oldStatus, newStatus, ...}
//   Change_Sub_Status         {order: the row before, newSubStatus: as sent}
//   Change_Address_To_Ship    {order: the row before, address: as sent}
//   Delete_Sell_Order         {order: the row before, contextData: {shopId, employeeId}}
inline constexpr std::string_view kCreateSellOrder = "Create_Sell_Order";
inline constexpr std::string_view kChangeStatusSellOrder = "Change_Status_Sell_Order";
inline constexpr std::string_view kChangeSubStatus = "Change_Sub_Status";
inline constexpr std::string_view kChangeAddressToShip = "Change_Address_To_Ship";
inline constexpr std::string_view kDeleteSellOrder = "Delete_Sell_Order";

// statusOfOrder of an order.
inline constexpr int kOrderStatusAwaitingConfirmation = 1;
inline constexpr int kOrderStatusAwaitingGoods = 2;  // rentals: deposit held
inline constexpr int kOrderStatusRejected = 3;
inline constexpr int kOrderStatusDelivering = 4;  // rentals: renting
inline constexpr int kOrderStatusCompleted = 5;   // received
inline constexpr int kOrderStatusCancelled = 6;
inline constexpr int kOrderStatusReturned = 7;  // return orders

// kindOfOrder of an order.
inline constexpr int kKindReturn = -1;
inline constexpr int kKindSale = 1;
inline constexpr int kKindRepair = 2;
inline constexpr int kKindRent = 3;

}  // namespace mirel::sell_order_events
