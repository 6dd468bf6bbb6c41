#pragma once
// The proof that an order body's money agrees with its lines, before the
// order is stored. Amounts are doubles compared exactly, so the order of
// every sum is part of the contract.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// In this order: MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT when moneyPay is above
// netAmount; ZERO_PRODUCT for no lines; NOT_MATCH_AMOUNT when a line's
// productAmount is not its metaInfo.productAmount (else quantity x
// priceReal), when moneyDiscount is not the discount ("$": discountValue,
// else that percentage of the line sum) while either is truthy, or when
// productAmount is not the line sum or netAmount not
//   line sum - moneyPromotion - discount - moneyRedeem - moneyBirthday
//   - moneyReminder + transportFee + otherFee + moneyVat
// summed left to right. An orderType of 1 (loosely) leaves the transport fee
// out and sets the body's transportFee to 0, the only change made. Missing
// or null required amounts (line and body productAmount, discountValue,
// netAmount, transportFee) never match.
Status check_order_amounts(Json& body, std::span<const Json> lines);

}  // namespace mirel
