#pragma once
// The money module's routes: the pay book (/paybook/...) and the cash book
// (/cashbook/...).
#include "http/router.hpp"

namespace mirel {

RouteGroup money_routes();

}  // namespace mirel
