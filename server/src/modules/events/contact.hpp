#pragma once
// The events the contact module raises. Listeners compare names byte for
// byte and ignore names they do not know, so raisers and listeners both name
// an event through these constants. The sell-order events its listener
// hears are those of modules/sell_order/events.hpp.
#include <string_view>

namespace mirel {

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

}  // namespace mirel
