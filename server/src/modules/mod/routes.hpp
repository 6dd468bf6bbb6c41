#pragma once
#include "http/router.hpp"

namespace mirel {
// The route groups of the business modules, merged in their fixed order.
RouteGroup module_routes();
}  // namespace mirel
