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
// Raised by no one: the action of the shift line when a cashback's voucher
// is removed and its money goes back into the source.
inline constexpr std::string_view kCashbackDelete = "Cashback_Delete";

// statusOfOrder of a rental (kindOfOrder 3): awaiting confirmation, booked
// with its deposit held, rejected, renting (the goods are out), returned,
// cancelled.
inline constexpr int kRentAwaiting = 1;
inline constexpr int kRentDepositHeld = 2;
inline constexpr int kRentRejected = 3;
inline constexpr int kRentRenting = 4;
inline constexpr int kRentReturned = 5;
inline constexpr int kRentCancelled = 6;

// returnLevel of a returned rental: what was owed back is all handed back,
// nothing is handed back yet, a part is handed back.
inline constexpr int kReturnLevelFull = 0;
inline constexpr int kReturnLevelNone = 10;
inline constexpr int kReturnLevelPart = 11;

}  // namespace mirel
