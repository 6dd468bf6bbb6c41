#pragma once
// Order-level money spread over the lines, and small sums over money rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// Writes each line's moneyCost, netAmount and moneyProfit and gives the
// total cost. Reductions and VAT follow each line's share of the order's
// productAmount; the transport fee and the other fees (times `sign`: +1 for
// sales, -1 for returns) are shared equally. No rounding: the lines add up
// to the order only within floating-point error. A missing productAmount
// or priceCost makes the figures that depend on it null.
double allocate_order_amounts_to_lines(std::vector<Json>& lines, std::size_t line_count, const Json& order, int sign);

// The plain sum of the rows' `amount`, in order.
double sum_amount_field(const std::vector<Json>& rows);

// True at the first row whose type differs, whose amount is not above 0 or
// that has no truthy typeOfMoneyId.
bool any_money_row_not_of_type(const std::vector<Json>& rows, std::int64_t type);

}  // namespace mirel
