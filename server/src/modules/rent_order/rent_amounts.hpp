#pragma once
// A rent order's money spread over its lines (each line's netAmount,
// moneyCost and moneyProfit), the order's own cost and profit, and the
// reward points it earns. Pure: no store, no failure. Amounts are written by
// make_json_number (NaN and infinities as null) and never rounded.
#include <optional>
#include <span>

#include "base/json.hpp"

namespace mirel {

// Writes moneyCost, netAmount and moneyProfit into every line and gives the
// total cost. The transport and other fees are split evenly over the lines;
// the order's reductions (moneyRedeem, moneyDiscount, moneyPromotion,
// moneyBirthday, moneyReminder) and moneyVat in proportion to each line's
// productAmount (no share when the order's productAmount is 0). An item
// costs its product's metaInfo.depreciationPerRent per rent (0 unless a
// positive number), or the line's priceCost when the product names a recall
// product (recallId) or is marked hasReducedValue.
double allocate_rent_amounts_to_lines(std::span<Json> lines, const Json& products, const Json& order);

// The same split for the lines of a recall's return order: the unit cost is
// always the line's priceCost, a missing quantity counts 0, and the other
// fee is taken off the lines instead of added.
double compute_rent_order_totals(std::span<Json> lines, const Json& order);

// The lines' quantities summed in line order; a line without a quantity
// (missing or null) makes the sum NaN, which the order stores as a null
// noQuantity.
double total_rent_line_quantity(std::span<const Json> lines);

// Reward points of an order by the shop's pointSettings: "turn" 1 per order;
// "netAmount" and "money" (netAmount less the transport and other fees),
// less the deduction when one is given, floor(amount / valueGetPoint).
// 0 for the walk-in customer (contactId is the shop id), a contact with
// disablePoint, an order that redeemed points, points not enabled, an
// unknown pointType, an amount not above 0 or a valueGetPoint not above 0:
// never negative, never infinite.
double compute_rent_reward_points(const Json& order, const Json& shop, const Json& contact,
                                  std::optional<double> deduction);

}  // namespace mirel
