#pragma once
// Names and numbers of the money books: the events the money listener
// follows and raises, the step labels of its log lines, the document kinds
// of `referFromName`, the type numbers of the three books, the order statuses
// it tests, and the built-in categories and money sources its entries carry.
// Listeners ignore names they do not know, so a mistyped literal would be a
// silent no-op: every use goes through these constants.
#include <cstdint>
#include <string_view>

#include "modules/import_export/events.hpp"

namespace mirel {

// ---- events the money listener follows ----
inline constexpr std::string_view kCreatePayBookEvent = "Create_PayBook";
inline constexpr std::string_view kUpdatePayBookEvent = "Update_PayBook";
inline constexpr std::string_view kDeletePayBookEvent = "Delete_PayBook";
inline constexpr std::string_view kPayPayBookV2Event = "Pay_PayBookV2";
inline constexpr std::string_view kCancelPayDataEvent = "Cancel_Pay_Data";
inline constexpr std::string_view kClearingDebtEvent = "Clearing_Debt";
inline constexpr std::string_view kCancelClearingDebtEvent = "Cancel_Clearing_Debt";
inline constexpr std::string_view kPayOrderEvent = "Pay_Order";
inline constexpr std::string_view kCashbackCreateEvent = "Cashback_Create";
inline constexpr std::string_view kCreateSellOrderEvent = "Create_Sell_Order";
inline constexpr std::string_view kUpdateSellOrderEvent = "Update_Sell_Order";
inline constexpr std::string_view kChangeStatusSellOrderEvent = "Change_Status_Sell_Order";
inline constexpr std::string_view kSplitPreOrderEvent = "Split_Pre_Order";
inline constexpr std::string_view kCreateReturnOrderEvent = "Create_Return_Order";
inline constexpr std::string_view kCancelReturnOrderEvent = "Cancel_Return_Order";
inline constexpr std::string_view kCreateImportOrderEvent = "Create_Import_Order";
inline constexpr std::string_view kUpdateImportOrderEvent = "Update_Import_Order";
inline constexpr std::string_view kChangeStatusImportOrderEvent = "Change_Status_Import_Order";
inline constexpr std::string_view kChangePriceImportEvent = "Change_Price_Import";
inline constexpr std::string_view kCreateReturnImportEvent = "Create_Return_Import";
inline constexpr std::string_view kCancelReturnImportEvent = "Cancel_Return_Import";
inline constexpr std::string_view kCreateRentOrderEvent = "Create_Rent_Order";
inline constexpr std::string_view kPickupRentOrderEvent = "Process_Pickup_Rent_Order";
inline constexpr std::string_view kCompleteRentOrderEvent = "Process_Complete_Rent_Order";
inline constexpr std::string_view kCancelRentOrderEvent = "Process_Cancel_Rent_Order";
inline constexpr std::string_view kMergeContactsEvent = "Merge_Contacts";
inline constexpr std::string_view kMergePreOrderEvent = "Merge_Pre_Order";

// ---- events the cash-book handlers raise (no listener step follows them) ----
inline constexpr std::string_view kCreateCashBookEvent = "Create_CashBook";
inline constexpr std::string_view kUpdateCashBookEvent = "Update_CashBook";
inline constexpr std::string_view kDeleteCashBookEvent = "Delete_CashBook";

// ---- events the goods-debt steps raise ----
inline constexpr std::string_view kCancelPayDebtGoodsDataEvent = "Cancel_Pay_DebtGoods_Data";
inline constexpr std::string_view kCancelPayDebtGoodsMultiRecallDataEvent = "Cancel_Pay_DebtGoods_MultiRecall_Data";
inline constexpr std::string_view kDeleteDebtGoodsEvent = "Delete_DebtGoods";
// Raised by the goods-debt routes: an entry created, goods of several
// products handed back in one settlement.
inline constexpr std::string_view kCreateDebtGoodsEvent = "Create_DebtGoods";
inline constexpr std::string_view kPayDebtGoodsMultiRecallEvent = "Pay_DebtGoods_MultiRecall";

// ---- labels of the money steps (log lines "Listener money/{label} ...") ----
inline constexpr std::string_view kCashBookStep = "CashBook";
inline constexpr std::string_view kPayBookStep = "PayBook";
inline constexpr std::string_view kShopStep = "Shop";
inline constexpr std::string_view kDebtGoodsStep = "DebtGoods";

// ---- document kinds of referFromName ----
inline constexpr std::string_view kSellOrderKind = "Sell_Order";
inline constexpr std::string_view kRentOrderKind = "Rent_Order";
inline constexpr std::string_view kReturnOrderKind = "Return_Order";
inline constexpr std::string_view kImportOrderKind = "Import_Order";
inline constexpr std::string_view kReturnImportReferKind = "Return_Import";
// The cash entry of a pay-book payment; its referFromId is the payBookId.
inline constexpr std::string_view kPayBookKind = "PayBook";

// ---- CashBooks.type ----
inline constexpr std::int64_t kCashReceipt = 1;  // money in
inline constexpr std::int64_t kCashPayment = 2;  // money out (any type other than 1)

// ---- PayBooks.type: seller side (the shop owes) 1, 11, 33; buyer side 2, 22, 44 ----
inline constexpr std::int64_t kShopOwesContact = 1;
inline constexpr std::int64_t kContactOwesShop = 2;
inline constexpr std::int64_t kShopPaysContact = 11;
inline constexpr std::int64_t kContactPaysShop = 22;
inline constexpr std::int64_t kSellerOffset = 33;
inline constexpr std::int64_t kBuyerOffset = 44;

// ---- DebtGoods.type (balance: + the contact owes goods, - the shop does) ----
inline constexpr std::int64_t kShopOwesGoods = 1;
inline constexpr std::int64_t kContactOwesGoods = 2;
inline constexpr std::int64_t kShopReturnsGoods = 11;
inline constexpr std::int64_t kContactReturnsGoods = 22;

// ---- aliveStatus of PayBooks and DebtGoods ----
inline constexpr std::int64_t kAlive = 1;
inline constexpr std::int64_t kClosed = 0;

// ---- statusOfOrder of sales, returns and rentals ----
inline constexpr std::int64_t kSaleConfirmed = 2;
inline constexpr std::int64_t kSaleDelivering = 4;
inline constexpr std::int64_t kSaleCompleted = 5;
inline constexpr std::int64_t kSaleCancelled = 6;
// The statuses of import orders (kImportReceived, ...) are the import
// module's own, from its events header.
// A rent order of this orderType hands the goods over at once (no deposit).
inline constexpr std::int64_t kRentHandOverAtOnce = 1;

// ---- built-in categories (classifyId) of the seed data ----
inline constexpr std::string_view kImportCategory = "cdbfa2dd-7d05-5c45-87e3-7b6504853447";   // "Nhập hàng"
inline constexpr std::string_view kSaleCategory = "6ef12397-0278-52f5-9e08-c12eb8086068";     // "Bán hàng"
inline constexpr std::string_view kReturnCategory = "645fd401-df5f-55bc-9066-81e5ece0c0af";   // "Trả hàng"
inline constexpr std::string_view kRepayCategory = "cde9f613-f6f8-5f37-9e41-66938b423369";    // "Trả nợ"
inline constexpr std::string_view kRecoverCategory = "8d2cee4f-b9d3-58fe-9187-44ec6a1423bf";  // "Thu hồi nợ"
inline constexpr std::string_view kLendCategory = "6eb4b95c-7b0d-55dd-9ee0-daded2e34601";     // "Cho nợ"
inline constexpr std::string_view kBorrowCategory = "c612aa7c-f8cb-5810-9de3-456b6c723eb4";   // "Mượn nợ"

// ---- built-in money sources ----
inline constexpr std::string_view kCashSource = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
inline constexpr std::string_view kBankSource = "c434b087-7990-5654-af4e-16fbb81eb84e";

// The time text that stands for "before every entry" in the debt chains.
inline constexpr std::string_view kEpochTime = "1970-01-01T00:00:00.000Z";

}  // namespace mirel
