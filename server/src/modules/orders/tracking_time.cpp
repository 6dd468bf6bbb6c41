/*
 * Builds an updated copy of an order's tracking map; status 3, for example, sets the member "3".
 */
#include "modules/orders/tracking_time.hpp"

#include <string>

#include "text/json_fields.hpp"

namespace mirel {

Json stamp_order_tracking_time(const Json& order, const Json& time, std::int64_t status) {
  Json tracking = clone_object_or_empty(member_of(order, "trackingTime"));
  tracking[std::to_string(status)] = time;
  return tracking;
}

}  // namespace mirel
