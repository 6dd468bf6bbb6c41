#pragma once
// Reward points an order earns for its customer, and those a return takes
// back, by the shop's pointSettings ("turn", "netAmount" or "money").
#include "base/json.hpp"

namespace mirel {

// Points a sale earns: 0 for the walk-in customer, a contact with points
// disabled, an order that redeemed points, or points not enabled. With
// `deduct`, the base amount is first reduced by `deducted`. A base amount
// below 0, an infinite amount, or a valueGetPoint not above 0 or not finite,
// earns 0.
double compute_reward_points(const Json& order, const Json& shop, const Json& contact, bool deduct, double deducted);

// Points a return order takes back: -ceil(netAmount / valueGetPoint) for the
// amount point types, else 0; 0 as well when valueGetPoint is not above 0 or
// not finite, and when the amount is not finite.
double compute_return_reward_points(const Json& return_order, const Json& shop);

}  // namespace mirel
