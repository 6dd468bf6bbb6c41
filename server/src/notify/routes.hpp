#pragma once
// The notification routes under /notify/notify/.
#include "http/router.hpp"

namespace mirel {

RouteGroup notify_routes();

}  // namespace mirel
