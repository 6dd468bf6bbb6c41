#pragma once
// Who moved a rental into a status: metaInfo.statusActors maps the status,
// as decimal text, to the employee's id. The time a status was reached is
// kept beside it in trackingTime by stamp_order_tracking_time
// (orders/tracking_time.hpp), which the rent routes share with sales.
// Pure: the order is not changed; the caller writes the result.
#include <cstdint>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// A copy of the order's metaInfo ({} when it is no object) whose
// statusActors (a copy, {} when it is no object) has the status's entry set
// to the employee id; other keys keep their places.
Json stamp_status_actor(const Json& order, std::int64_t status, std::string_view employee_id);

}  // namespace mirel
