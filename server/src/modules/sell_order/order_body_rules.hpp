#pragma once
// The order-level fields a sale create or update body may carry, and the
// kind each must hold. The lines inside SellLines have rules of their own.
#include <vector>

#include "http/field_rules.hpp"

namespace mirel {

// A new list of the 29 base rules, in check order; create and update adjust
// their copy before handing it to trim_and_check_fields. `time` must be a
// time earlier than now plus 10 minutes; SellLines only a list.
std::vector<FieldRule> sell_order_body_rules();

}  // namespace mirel
