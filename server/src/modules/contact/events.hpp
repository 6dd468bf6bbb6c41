#pragma once
// Names of the events the contact module raises, and the sell-order events
// and statuses its listener reacts to. Listeners compare names exactly and
// ignore the others, so a name is written only in its raiser's header.
#include <string_view>

#include "modules/sell_order/events.hpp"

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

// The sell-order events and statuses the contact listener hears; the sell
// orders own them.
using sell_order_events::kChangeStatusSellOrder;
using sell_order_events::kCreateSellOrder;
using sell_order_events::kOrderStatusCancelled;
using sell_order_events::kOrderStatusCompleted;

}  // namespace mirel::contact_events
