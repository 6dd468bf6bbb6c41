#pragma once
// The events the contact module raises. Listeners compare names byte for
// byte and ignore names they do not know, so raisers and listeners both name
// an event through these constants.
#include <string_view>

namespace mirel {

// payload {customer, body}
inline constexpr std::string_view kCreateCustomer = "Create_Customer";
// payload {customer: the contact before, body: the change}
inline constexpr std::string_view kUpdateCustomer = "Update_Customer";
// payload {customer}
inline constexpr std::string_view kDeleteCustomer = "Delete_Customer";
// payload {shopId, numberOfNewContacts}
inline constexpr std::string_view kImportContacts = "Import_Contacts";

}  // namespace mirel
