#pragma once
// Event names, statuses and kinds of the import/export module. Listeners
// ignore names they do not know, so a misspelt literal would be a silent
// no-op: every name goes through these constants.
#include <cstdint>
#include <string_view>

namespace mirel {

// Raised by the import order handlers, inside their transaction.
inline constexpr std::string_view kCreateImportOrder = "Create_Import_Order";
inline constexpr std::string_view kUpdateImportOrder = "Update_Import_Order";
inline constexpr std::string_view kChangePriceImport = "Change_Price_Import";

// Raised by the export orders, returns to suppliers and the status routes.
inline constexpr std::string_view kCreateExportOrder = "Create_Export_Order";
inline constexpr std::string_view kDeleteExportOrder = "Delete_Export_Order";
// Raised when an export order is deleted, for the accounting listener alone.
inline constexpr std::string_view kTaxCancelExportOrder = "Tax_Cancel_Export_Order";
inline constexpr std::string_view kChangeStatusImportOrder = "Change_Status_Import_Order";
inline constexpr std::string_view kCreateReturnImport = "Create_Return_Import";
inline constexpr std::string_view kCancelReturnImport = "Cancel_Return_Import";

// Raised by the goods-debt handlers; the import/export listener keeps the
// multi-recall data of import orders in step with them.
inline constexpr std::string_view kProcessMultiRecall = "Process_MultiRecall";

// `status` of an ImportOrders row.
inline constexpr std::int64_t kImportStatusCompleted = 1;  // "Hoàn thành": goods received
inline constexpr std::int64_t kImportStatusOrdered = 2;    // "Đang xử lý": every import starts here
inline constexpr std::int64_t kImportStatusCancelled = 3;  // "Đã hủy"
inline constexpr std::int64_t kReturnImportStatus = 7;     // "Đã trả": a return to a supplier
// The same states under the names the shop counters use.
inline constexpr std::int64_t kImportReceived = kImportStatusCompleted;
inline constexpr std::int64_t kImportOrdered = kImportStatusOrdered;
inline constexpr std::int64_t kImportCancelled = kImportStatusCancelled;

// `kindOfOrder` of an ImportOrders row.
inline constexpr std::int64_t kImportKind = 1;
inline constexpr std::int64_t kReturnImportKind = -1;


// `payType` and `orderStatus` of the payment written when an import order is
// created with money paid at once.
inline constexpr std::int64_t kImportPayTypePaid = 1;

// Goods-debt entry type of goods the shop gives back to a contact.
inline constexpr std::int64_t kDebtGoodsShopGivesBack = 11;

// Prefix of the human code of an import order (NH1, NH2, ...).
inline constexpr std::string_view kImportOrderCodePrefix = "NH";
// Prefix of the human code of an export order (XH1, XH2, ...).
inline constexpr std::string_view kExportOrderCodePrefix = "XH";

}  // namespace mirel
