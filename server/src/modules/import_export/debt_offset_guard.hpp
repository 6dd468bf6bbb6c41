#pragma once
// Protects an import order whose debt is used to clear another document.
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::string_view kDebtOffsetMessage =
    "Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng khác. Hãy hủy chứng từ sử dụng "
    "khoản nợ trước.";

// Refuses ("INVALID_DATA" with kDebtOffsetMessage) when a live clearing
// entry (PayBooks type 33 or 44, aliveStatus 1, orderId not null) of the
// shop pays for one of the order's live debt entries (type 1 or 2,
// aliveStatus 1, referFromId = the order) and names another document than
// the order in its orderId. Writes nothing; store errors pass on. Runs in
// the caller's transaction, under its lock.
Status check_order_debt_not_offset(DbConn& conn, std::string_view shop_id, std::string_view order_id);

}  // namespace mirel
