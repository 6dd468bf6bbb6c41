/*
 * Spreads the order-level money of a rental, or of a recall's return order, over its lines and
 * writes cost, net and profit into each. Both entry points share one formula and differ in where
 * the unit cost comes from and in the sign of the other fee. Discounts, points and tax follow a
 * line's share of productAmount, while fees are split evenly by line count.
 */
#include "modules/rent_order/rent_amounts.hpp"

#include <cmath>
#include <string>

#include "modules/orders/reward_points.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The order-level money that the lines share.
struct OrderMoney {
  // order_money fills these by position, so a field added or moved here must be added or moved
  // there as well.
  double discount, reminder, promotion, birthday, other_fee, transport_fee, redeem, vat, product_amount;
};

OrderMoney order_money(const Json& order) {
  return {number_field(order, "moneyDiscount"),
          number_field(order, "moneyReminder"),
          number_field(order, "moneyPromotion"),
          number_field(order, "moneyBirthday"),
          number_field(order, "otherFee"),
          number_field(order, "transportFee"),
          number_field(order, "moneyRedeem"),
          number_field(order, "moneyVat"),
          number_field_or_nan(order, "productAmount")};
}

// Writes the three figures of one line; `other_fee_sign` is +1 for a rental,
// -1 for a recall's return order. Gives the line's cost.
double write_line_money(Json& line, const OrderMoney& m, double unit_cost, double quantity, double count,
                        double other_fee_sign) {
  const double cost = unit_cost * quantity;
  const double amount = number_field_or_nan(line, "productAmount");
  // A total of 0 gives a share of 0 and avoids the division. A NaN total is not equal to 0, so it
  // carries through to the net.
  const double share = m.product_amount != 0 ? amount / m.product_amount : 0.0;
  // Take a line of 400 in an order of 1000 with two lines, discount 100, transport fee 30 and
  // other fee 10. The net is 400 - 40 + 15 + 5 = 380 for a rental and 370 for a return.
  const double net =
      share * m.vat + (amount - m.redeem * share - m.discount * share - m.promotion * share - m.birthday * share -
                       m.reminder * share + m.transport_fee / count + other_fee_sign * m.other_fee / count);
  line["moneyCost"] = make_json_number(cost);
  line["netAmount"] = make_json_number(net);
  line["moneyProfit"] = make_json_number(net - cost);
  return cost;
}

// Recall carriers and reduced-value goods do not come back into stock as themselves, so they bear
// their full priceCost. Other goods cost only their depreciation per rent, or 0 without a usable
// one.
double rented_item_cost(const Json& line, const Json& product) {
  if (truthy_field(product, "recallId") || truthy_field(product, "hasReducedValue"))
    return number_field_or_nan(line, "priceCost");
  const Json* meta = get_object_field(product, "metaInfo");
  const Json* depreciation = meta != nullptr ? truthy_member_of(*meta, "depreciationPerRent") : nullptr;
  const double value = read_number_or_zero(depreciation);
  return std::isfinite(value) && value > 0 ? value : 0.0;
}

}  // namespace

double allocate_rent_amounts_to_lines(std::span<Json> lines, const Json& products, const Json& order) {
  const OrderMoney money = order_money(order);
  const double count = static_cast<double>(lines.size());
  double total = 0.0;
  for (Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    // A line whose product is not in the map is treated as a product without flags or
    // depreciation, so it costs 0.
    const double unit_cost = rented_item_cost(line, product != nullptr ? *product : Json::object());
    const double quantity = number_field_or_nan(line, "quantity");
    total += write_line_money(line, money, unit_cost, quantity, count, 1.0);
  }
  return total;
}

double compute_rent_order_totals(std::span<Json> lines, const Json& order) {
  const OrderMoney money = order_money(order);
  const double count = static_cast<double>(lines.size());
  double total = 0.0;
  for (Json& line : lines) {
    // Here the cost is the line's own priceCost, so the lines must be priced before this call.
    const double unit_cost = number_field_or_nan(line, "priceCost");
    total += write_line_money(line, money, unit_cost, number_field(line, "quantity"), count, -1.0);
  }
  return total;
}

double compute_rent_reward_points(const Json& order, const Json& shop, const Json& contact,
                                  std::optional<double> deduction) {
  // The flag keeps a missing deduction apart from a deduction of 0.
  return compute_reward_points(order, shop, contact, deduction.has_value(), deduction.value_or(0));
}

double total_rent_line_quantity(std::span<const Json> lines) {
  // Adding to -0.0 leaves every quantity as it is, even a -0.0. An empty list gives -0.0, which
  // compares equal to 0.
  double total = -0.0;
  for (const Json& line : lines) total += number_field_or_nan(line, "quantity");
  return total;
}

}  // namespace mirel
