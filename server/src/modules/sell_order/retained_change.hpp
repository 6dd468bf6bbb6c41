#pragma once
// The guard against repeating work over an order whose kept excess cash
// (extraInfo.retainedChange) is still being booked.
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Passes when extraInfo is no object, holds no truthy retainedChange, or that
// record's status is exactly "complete" or "canceled". Any other truthy
// record (pending, without a status, or no object at all) is refused with
// INVALID_DATA: the booking must be reconciled first. Reads only the order.
Status ensure_no_pending_retained_change(const Json& order);

}  // namespace mirel
