/*
 * Both calculations pass the walk-in and settings checks before dividing an amount by
 * valueGetPoint. A sale also checks the contact and any redemption, and can reduce its amount
 * first; a return uses netAmount as it stands. Rounding differs: with valueGetPoint 1000, a sale
 * of 2500 earns 2 points, while a return of 2500 takes back 3.
 */
#include "modules/orders/reward_points.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The walk-in customer is the contact whose id equals the shop's own id.
bool is_walk_in(const Json& order, const Json& shop) {
  return read_opt_string_field(order, "contactId") == read_opt_string_field(shop, "shopId");
}

// The shop's enabled point settings, or none.
const Json* enabled_point_settings(const Json& shop) {
  const Json* settings = member_of(shop, "pointSettings");
  if (settings == nullptr || !settings->is_object() || !truthy_field(*settings, "enable")) return nullptr;
  return settings;
}

// valueGetPoint when it can divide: above 0 and finite.
std::optional<double> point_value(const Json& settings) {
  double value = number_field(settings, "valueGetPoint");
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// Either sign is enough: a pointValue that is true or above 0, or a moneyRedeem above 0.
bool redeemed_points(const Json& order) {
  const Json* redeem = member_of(order, "redeemInfo");
  if (redeem != nullptr && redeem->is_object()) {
    const Json* value = member_of(*redeem, "pointValue");
    if (value != nullptr && (value->is_boolean() ? value->get<bool>() : read_number_or_zero(value) > 0)) return true;
  }
  return number_field(order, "moneyRedeem") > 0;
}

}  // namespace

double compute_reward_points(const Json& order, const Json& shop, const Json& contact, bool deduct, double deducted) {
  if (is_walk_in(order, shop) || truthy_field(contact, "disablePoint") || redeemed_points(order)) return 0;
  const Json* settings = enabled_point_settings(shop);
  if (settings == nullptr) return 0;
  std::string type = read_string_field(*settings, "pointType");
  // Answered before any amount or valueGetPoint is read, so a shop counting by turn gives its
  // point whatever the order is worth.
  if (type == "turn") return 1;
  double base = number_field(order, "netAmount");
  if (type == "money")
    base -= number_field(order, "transportFee") + number_field(order, "otherFee");
  else if (type != "netAmount")
    return 0;
  if (deduct) base -= deducted;
  auto value = point_value(*settings);
  if (!value || !(base > 0)) return 0;
  // An infinite amount would store an infinite balance: it earns nothing.
  const double points = std::floor(base / *value);
  return std::isfinite(points) ? points : 0;
}

double compute_return_reward_points(const Json& return_order, const Json& shop) {
  if (is_walk_in(return_order, shop)) return 0;
  const Json* settings = enabled_point_settings(shop);
  if (settings == nullptr) return 0;
  std::string type = read_string_field(*settings, "pointType");
  if (type != "netAmount" && type != "money") return 0;
  auto value = point_value(*settings);
  if (!value) return 0;
  double points = -std::ceil(number_field(return_order, "netAmount") / *value);
  // Negating a ceil of 0 gives -0.0, which compares equal to 0 and is returned as plain 0.0.
  return points == 0 || !std::isfinite(points) ? 0.0 : points;
}

}  // namespace mirel
