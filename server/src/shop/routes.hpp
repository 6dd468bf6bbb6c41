#pragma once
// The active shop's route.
#include "http/router.hpp"

namespace mirel {

// GET /shop/active.
RouteGroup shop_routes();

}  // namespace mirel
