#pragma once
// An order's profit from its net amount and the cost of its lines, for every
// order kind. Pure: no store, no failure.
#include "base/json.hpp"

namespace mirel {

// Writes the order's moneyProfit (netAmount - total cost), then moneyCost;
// either is null when it is not finite (a missing netAmount, a NaN cost).
void set_order_profit(Json& order, double total_cost);

}  // namespace mirel
