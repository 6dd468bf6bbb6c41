#pragma once
// The money of a pre-order split: its fees, discount and paid money shared
// between the two new orders, its payments divided to match, and the check
// that the divided payments still agree with the receipts of the old order.
// Amounts keep their double precision and compare exactly.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

struct SplitPayments {
  std::vector<Json> pays1;  // copies of old OrderPays rows given to order 1
  std::vector<Json> pays2;
};

// Sets on both new orders transportFee, otherFee (all to order 1),
// productAmount (the totals), the discount (spent on order 1 up to total 1,
// the rest to order 2; discountType "$"), netAmount, moneyPay and
// moneyFromCustomer, and the money types. When order 1's net covers the
// paid money it takes every payment and the old money types; otherwise the
// payments fill order 1 up to its net in their order, one payment cut in
// two at most, each copy of a cut payment showing its own share as
// moneyFromCustomer. Cannot fail.
SplitPayments divide_split_money(const Json& old_order, double total1, double total2, Json& order1, Json& order2);

// Refuses with INVALID_DATA ("Khoản thanh toán và phiếu thu của đơn không
// khớp...") unless the old order's receipts (its "Sell_Order" cash-book rows
// of type 1) cover every payment of pays1 then pays2 exactly, matched by
// money source and time as the money listener matches them, with nothing
// left over. Reads only.
Status check_split_pays_match_receipts(DbConn& conn, std::string_view shop_id, std::string_view old_order_id,
                                       const SplitPayments& pays);

}  // namespace mirel
