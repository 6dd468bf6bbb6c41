/*
 * Runs the campaign, point and amount checks of a rent order in a fixed order and returns the
 * first refusal, so a later error stays hidden until the earlier one is resolved.
 */
#include "modules/rent_order/rent_amount_check.hpp"

#include "modules/orders/amount_checks.hpp"
#include "modules/orders/campaign_checks.hpp"
#include "modules/orders/point_redemption.hpp"

namespace mirel {

Status check_rent_offers_and_amounts(Json& body, std::span<const Json> lines, const Json& shop, const Json& customer,
                                     const Json* stored_order) {
  // A null stored_order means a new order.
  auto campaigns = stored_order != nullptr ? check_order_campaigns_on_update(body, shop, customer, *stored_order)
                                           : check_order_campaigns(body, shop, customer);
  if (!campaigns) return campaigns;
  if (auto points = check_point_redemption(body, shop, customer, stored_order); !points) return points;
  return check_order_amounts(body, lines);
}

}  // namespace mirel
