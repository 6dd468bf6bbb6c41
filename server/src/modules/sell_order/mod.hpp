#pragma once
// The sell-order routes: the order detail and e-invoice info, the small
// field edits and the deletion of ended orders.
#include "http/router.hpp"

namespace mirel {

// The 8 /sellOrder routes; the fixed paths win over /sellOrder/{orderId}.
RouteGroup sell_order_routes();

}  // namespace mirel
