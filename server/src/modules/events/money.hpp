#pragma once
// The events the money books raise: pay-book entries and payments, debt
// clearing, cash-book vouchers and the goods-debt book. Listeners compare
// names byte for byte and ignore names they do not know, so raisers and
// listeners both name an event through these constants.
#include <string_view>

namespace mirel {

// ---- pay book ----
inline constexpr std::string_view kCreatePayBook = "Create_PayBook";
inline constexpr std::string_view kUpdatePayBook = "Update_PayBook";
inline constexpr std::string_view kDeletePayBook = "Delete_PayBook";
inline constexpr std::string_view kPayPayBookV2 = "Pay_PayBookV2";
inline constexpr std::string_view kClearingDebt = "Clearing_Debt";
inline constexpr std::string_view kCancelClearingDebt = "Cancel_Clearing_Debt";

// ---- cash book (no listener step follows them) ----
inline constexpr std::string_view kCreateCashBook = "Create_CashBook";
inline constexpr std::string_view kUpdateCashBook = "Update_CashBook";
inline constexpr std::string_view kDeleteCashBook = "Delete_CashBook";

// ---- goods-debt book ----
inline constexpr std::string_view kCreateDebtGoods = "Create_DebtGoods";
inline constexpr std::string_view kDeleteDebtGoods = "Delete_DebtGoods";
inline constexpr std::string_view kPayDebtGoodsMultiRecall = "Pay_DebtGoods_MultiRecall";
inline constexpr std::string_view kCancelPayDebtGoodsData = "Cancel_Pay_DebtGoods_Data";
inline constexpr std::string_view kCancelPayDebtGoodsMultiRecallData = "Cancel_Pay_DebtGoods_MultiRecall_Data";

}  // namespace mirel
