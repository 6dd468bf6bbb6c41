/*
 * Spreads an order's fees, reductions and VAT over its lines in memory, and sums or checks money
 * rows for callers such as the offset reversal, which needs both answers before it accepts the
 * cash entries.
 */
#include "modules/sell_order/order_amounts.hpp"

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

// For an order of 200, a line of 50 has share 0.25, so a discount of 40 takes 10 off it; a
// transport fee of 20 over two lines adds 10, giving a net of 50.
double allocate_order_amounts_to_lines(std::vector<Json>& lines, std::size_t line_count, const Json& order, int sign) {
  const double n = static_cast<double>(line_count);
  const double order_amount = number_field_or_nan(order, "productAmount");
  const double transport = number_field(order, "transportFee") / n;
  const double other = (number_field(order, "otherFee") * sign) / n;
  double total_cost = 0;
  for (Json& line : lines) {
    const double cost = number_field_or_nan(line, "priceCost") * number_field(line, "quantity");
    line["moneyCost"] = make_json_number(cost);
    const double amount = number_field_or_nan(line, "productAmount");
    // An order amount of 0 would divide by zero, so its lines take no part of reductions or VAT.
    const double share = order_amount == 0 ? 0.0 : amount / order_amount;
    double rest = amount;
    for (const char* reduction : {"moneyRedeem", "moneyDiscount", "moneyPromotion", "moneyBirthday", "moneyReminder"}) {
      rest -= number_field(order, reduction) * share;
    }
    rest += transport;
    rest += other;
    const double net = share * number_field(order, "moneyVat") + rest;
    line["netAmount"] = make_json_number(net);
    line["moneyProfit"] = make_json_number(net - cost);
    total_cost += cost;
  }
  return total_cost;
}

double sum_amount_field(const std::vector<Json>& rows) {
  double sum = 0;
  for (const Json& row : rows) sum += number_field(row, "amount");
  return sum;
}

bool any_money_row_not_of_type(const std::vector<Json>& rows, std::int64_t type) {
  for (const Json& row : rows) {
    // The negated comparison also catches a NaN amount.
    if (integer_field(row, "type") != type || !(number_field(row, "amount") > 0) ||
        !truthy_field(row, "typeOfMoneyId")) {
      return true;
    }
  }
  return false;
}

}  // namespace mirel
