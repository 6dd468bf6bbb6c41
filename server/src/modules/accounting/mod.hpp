#pragma once
// The accounting module's routes under /accounting/: the tax books of a
// quarter, the tax overview and the tax settings.
#include "http/router.hpp"

namespace mirel {

RouteGroup accounting_routes();

}  // namespace mirel
