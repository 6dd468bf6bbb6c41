#pragma once
// The buying period of a customer (whole local days between the previous
// visit and a new order) and the automatic return reminder of a new sale,
// from the shop's saleSettings (defaultPeriod in days, 60 when 0 or
// missing; remindAuto 1: the order's local day plus the period, 2: plus the
// buying period). Local days are those of UTC+7. Pure functions.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace mirel {

// The whole local days from the contact's truthy, readable lastVisited to
// the order's later time, when above 0; else none.
std::optional<std::int64_t> buying_period_days(const Json& contact, const Json& order);

// The instant of the automatic reminder of a new sale, or none (mode other
// than 1 or 2, no readable order time, an order not after a truthy
// lastVisited, or, in mode 2, no buying period). `new_period` is the buying
// period this order sets, when it sets one; else the contact's stored one
// drives mode 2.
std::optional<std::int64_t> automatic_return_reminder(const Json& sale_settings, const Json& contact, const Json& order,
                                                      std::optional<std::int64_t> new_period);

}  // namespace mirel
