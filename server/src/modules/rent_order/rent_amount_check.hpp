#pragma once
// The offers and money of a rent order body checked as strictly as a sale's,
// before anything is stored: the campaigns it names, its point redemption,
// then its amounts. Reads only the records it is given; the only changes
// are the body's mapMarketingCamp and, for a handover, transportFee 0.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// check_order_campaigns (check_order_campaigns_on_update when stored_order,
// the row before an edit, is given), check_point_redemption, then
// check_order_amounts, which on a rent body (no moneyVat, no line metaInfo)
// is exact: moneyPay not above netAmount, lines present, each line
// priceReal x quantity, the discount, productAmount the line sum and
// netAmount the line sum less the offers, the discount and the points, plus
// the transport fee (none for orderType 1) and the other fee, left to right.
// The first refusal answers: the campaign codes, REDEEM_DATA_NOT_VALID,
// MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT, ZERO_PRODUCT, NOT_MATCH_AMOUNT.
Status check_rent_offers_and_amounts(Json& body, std::span<const Json> lines, const Json& shop, const Json& customer,
                                     const Json* stored_order);

}  // namespace mirel
