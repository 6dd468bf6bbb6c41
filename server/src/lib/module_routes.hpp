#pragma once
#include "http/router.hpp"

namespace mirel {
// The route groups of the business modules, merged in their fixed order
// (lib/module_routes.cpp, the one place that includes every module's mod.hpp).
RouteGroup module_routes();
}  // namespace mirel
