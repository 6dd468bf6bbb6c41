#pragma once
// Names and numbers of the money books: the step labels of the money
// listener's log lines, the type numbers of the three books, and the
// built-in categories and money sources their entries carry. Entries refer
// to documents through modules/events/refer_names.hpp; order statuses are
// the sell-order module's (modules/events/sell_order.hpp).
#include <cstdint>
#include <string_view>

namespace mirel {

// ---- labels of the money steps (log lines "Listener money/{label} ...") ----
inline constexpr std::string_view kCashBookStep = "CashBook";
inline constexpr std::string_view kPayBookStep = "PayBook";
inline constexpr std::string_view kShopStep = "Shop";
inline constexpr std::string_view kDebtGoodsStep = "DebtGoods";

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
