#pragma once
// The per-status time stamps of an order (trackingTime: status number as
// decimal text -> the time it was reached).
#include <cstdint>

#include "base/json.hpp"

namespace mirel {

// A copy of the order's trackingTime ({} when it is not an object) with the
// status's entry set to the time (replacing an earlier one). The order is
// not changed; the caller writes the result.
Json stamp_order_tracking_time(const Json& order, const Json& time, std::int64_t status);

}  // namespace mirel
