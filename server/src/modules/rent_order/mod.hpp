#pragma once
// The rent-order routes: the order read, confirmation, rejection and
// deletion, deposit and pickup payments with their deletion, and cashbacks.
#include "http/router.hpp"

namespace mirel {

// The /rentOrder routes; the fixed paths win over /rentOrder/{orderId}.
RouteGroup rent_order_routes();

}  // namespace mirel
