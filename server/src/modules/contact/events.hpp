#pragma once
// Names of the events the contact module raises, and of the sell-order
// events and statuses its listener reacts to. Listeners compare names
// exactly and ignore the others, so a name is written only here.
#include <string_view>

namespace mirel::contact_events {

// Raised by the contact routes. Payloads:
//   Create_Customer  {customer: the new row, body: the checked body with the
//                     keys the route added, employeeId}
//   Update_Customer  {body: the change set written, customer: the row before}
//   Delete_Customer  {customer: the row before (still active)}
//   Merge_Contacts   {fromContact, toContact: the merged copy, shopId}
//   Import_Contacts  {shopId, numberOfNewContacts}
inline constexpr std::string_view kCreateCustomer = "Create_Customer";
inline constexpr std::string_view kUpdateCustomer = "Update_Customer";
inline constexpr std::string_view kDeleteCustomer = "Delete_Customer";
inline constexpr std::string_view kMergeContacts = "Merge_Contacts";
inline constexpr std::string_view kImportContacts = "Import_Contacts";

// Raised by the sell orders and heard by the contact listener.
inline constexpr std::string_view kCreateSellOrder = "Create_Sell_Order";
inline constexpr std::string_view kChangeStatusSellOrder = "Change_Status_Sell_Order";
// The sell-order statuses the listener tells apart.
inline constexpr int kOrderStatusCompleted = 5;
inline constexpr int kOrderStatusCancelled = 6;

}  // namespace mirel::contact_events
