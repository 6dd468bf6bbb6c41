/*
 * Derives the profit in place: netAmount 500 with total cost 320 stores 180, and a larger cost
 * stores a negative profit.
 */
#include "modules/orders/order_profit.hpp"

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

void set_order_profit(Json& order, double total_cost) {
  const double net = number_field_or_nan(order, "netAmount");
  order["moneyProfit"] = make_json_number(net - total_cost);
  order["moneyCost"] = make_json_number(total_cost);
}

}  // namespace mirel
