#pragma once
// The accounting module's routes under /accounting/: the tax books of a
// quarter.
#include "http/router.hpp"

namespace mirel {

RouteGroup accounting_routes();

}  // namespace mirel
