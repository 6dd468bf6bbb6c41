#pragma once
// The events the import and export module raises, and the import-order
// states its payloads carry (ImportOrders.status). Listeners compare names
// byte for byte and ignore names they do not know, so raisers and listeners
// both name an event through these constants.
#include <string_view>

namespace mirel {

inline constexpr std::string_view kCreateExportOrder = "Create_Export_Order";
inline constexpr std::string_view kDeleteExportOrder = "Delete_Export_Order";
inline constexpr std::string_view kCreateImportOrder = "Create_Import_Order";
inline constexpr std::string_view kUpdateImportOrder = "Update_Import_Order";
inline constexpr std::string_view kChangeStatusImportOrder = "Change_Status_Import_Order";
inline constexpr std::string_view kChangePriceImport = "Change_Price_Import";
inline constexpr std::string_view kCreateReturnImport = "Create_Return_Import";
inline constexpr std::string_view kCancelReturnImport = "Cancel_Return_Import";

// ImportOrders.status: received (1), ordered and on its way (2), cancelled (3).
inline constexpr int kImportReceived = 1;
inline constexpr int kImportOrdered = 2;
inline constexpr int kImportCancelled = 3;

}  // namespace mirel
