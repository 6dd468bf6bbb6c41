#include "modules/rent_order/rent_amounts.hpp"

#include <cmath>
#include <string>

#include "modules/rent_order/values.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The order-level money that the lines share.
struct OrderMoney {
  double discount, reminder, promotion, birthday, other_fee, transport_fee, redeem, vat, product_amount;
};

OrderMoney order_money(const Json& order) {
  return {read_f64_field(order, "moneyDiscount"),
          read_f64_field(order, "moneyReminder"),
          read_f64_field(order, "moneyPromotion"),
          read_f64_field(order, "moneyBirthday"),
          read_f64_field(order, "otherFee"),
          read_f64_field(order, "transportFee"),
          read_f64_field(order, "moneyRedeem"),
          read_f64_field(order, "moneyVat"),
          read_number_or_nan(member_of(order, "productAmount"))};
}

// Writes the three figures of one line; `other_fee_sign` is +1 for a rental,
// -1 for a recall's return order. Gives the line's cost.
double write_line_money(Json& line, const OrderMoney& m, double unit_cost, double quantity, double count,
                        double other_fee_sign) {
  const double cost = unit_cost * quantity;
  const double amount = read_number_or_nan(member_of(line, "productAmount"));
  const double share = m.product_amount != 0 ? amount / m.product_amount : 0.0;
  const double net =
      share * m.vat + (amount - m.redeem * share - m.discount * share - m.promotion * share - m.birthday * share -
                       m.reminder * share + m.transport_fee / count + other_fee_sign * m.other_fee / count);
  line["moneyCost"] = make_json_number(cost);
  line["netAmount"] = make_json_number(net);
  line["moneyProfit"] = make_json_number(net - cost);
  return cost;
}

double rented_item_cost(const Json& line, const Json& product) {
  if (is_json_truthy(member_of(product, "recallId")) || is_json_truthy(member_of(product, "hasReducedValue")))
    return read_number_or_nan(member_of(line, "priceCost"));
  const Json* meta = get_object_field(product, "metaInfo");
  const Json* depreciation = meta != nullptr ? rent_value_if_truthy(member_of(*meta, "depreciationPerRent")) : nullptr;
  const double value = read_number_or_zero(depreciation);
  return std::isfinite(value) && value > 0 ? value : 0.0;
}

bool redeemed_points(const Json& order) {
  const Json* redeem = get_object_field(order, "redeemInfo");
  if (redeem != nullptr && read_number_or_zero(member_of(*redeem, "pointValue")) > 0) return true;
  return read_f64_field(order, "moneyRedeem") > 0;
}

}  // namespace

double allocate_rent_amounts_to_lines(std::span<Json> lines, const Json& products, const Json& order) {
  const OrderMoney money = order_money(order);
  const double count = static_cast<double>(lines.size());
  double total = 0.0;
  for (Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    const double unit_cost = rented_item_cost(line, product != nullptr ? *product : Json::object());
    const double quantity = read_number_or_nan(member_of(line, "quantity"));
    total += write_line_money(line, money, unit_cost, quantity, count, 1.0);
  }
  return total;
}

double compute_rent_order_totals(std::span<Json> lines, const Json& order) {
  const OrderMoney money = order_money(order);
  const double count = static_cast<double>(lines.size());
  double total = 0.0;
  for (Json& line : lines) {
    const double unit_cost = read_number_or_nan(member_of(line, "priceCost"));
    total += write_line_money(line, money, unit_cost, read_f64_field(line, "quantity"), count, -1.0);
  }
  return total;
}

void set_order_profit(Json& order, double total_cost) {
  const double net = read_number_or_nan(member_of(order, "netAmount"));
  order["moneyProfit"] = make_json_number(net - total_cost);
  order["moneyCost"] = make_json_number(total_cost);
}

// TODO(merge): sell_order/reward_points (owner "sell") keeps the same rule as
// compute_reward_points(order, shop, contact, deduct, deducted); it can call
// this one with the deduction when given.
double compute_rent_reward_points(const Json& order, const Json& shop, const Json& contact,
                                  std::optional<double> deduction) {
  if (read_string_field(order, "contactId") == read_string_field(shop, "shopId")) return 0;
  if (is_json_truthy(member_of(contact, "disablePoint")) || redeemed_points(order)) return 0;
  const Json* settings = get_object_field(shop, "pointSettings");
  if (settings == nullptr || !is_json_truthy(member_of(*settings, "enable"))) return 0;
  const double value = read_f64_field(*settings, "valueGetPoint");
  const Json* type = member_of(*settings, "pointType");
  const std::string type_text = type != nullptr && type->is_string() ? type->get<std::string>() : "";
  if (type_text == "turn") return 1;
  double amount = read_f64_field(order, "netAmount");
  if (type_text == "money") {
    amount -= read_f64_field(order, "transportFee");
    amount -= read_f64_field(order, "otherFee");
  } else if (type_text != "netAmount")
    return 0;
  if (deduction) amount -= *deduction;
  // An amount below 0 (fees above the net, a larger deduction) earns nothing,
  // and a shop whose point value cannot divide earns nothing either.
  if (!(amount > 0) || !(value > 0)) return 0;
  const double points = std::floor(amount / value);
  return std::isfinite(points) ? points : 0;
}

}  // namespace mirel
