#pragma once
// The events the rent-order module raises. Listeners compare names byte for
// byte and ignore names they do not know, so raisers and listeners both name
// an event through these constants.
#include <string_view>

namespace mirel {

inline constexpr std::string_view kCreateRentOrder = "Create_Rent_Order";
inline constexpr std::string_view kUpdateRentOrder = "Update_Rent_Order";
inline constexpr std::string_view kProcessCancelRentOrder = "Process_Cancel_Rent_Order";
inline constexpr std::string_view kProcessPickupRentOrder = "Process_Pickup_Rent_Order";
inline constexpr std::string_view kProcessCompleteRentOrder = "Process_Complete_Rent_Order";
// A rental's deposit given back as cash.
inline constexpr std::string_view kCashbackCreate = "Cashback_Create";

}  // namespace mirel
