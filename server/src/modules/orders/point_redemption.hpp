#pragma once
// The proof that a reward-point redemption on an order body matches the
// shop's point settings and the customer's points. Reads only the records
// it is given; never touches the database.
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Passes, or refuses with REDEEM_DATA_NOT_VALID (code alone). stored_order is
// the order being edited (its spent points come back, its earned points of a
// received order go), or null on create.
Status check_point_redemption(const Json& body, const Json& shop, const Json& customer, const Json* stored_order);

}  // namespace mirel
