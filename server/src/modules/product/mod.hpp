#pragma once
// The product catalogue's routes: product groups are created, updated and
// taken apart (classifies, units, whole groups).
#include "http/router.hpp"

namespace mirel {

RouteGroup product_routes();

}  // namespace mirel
