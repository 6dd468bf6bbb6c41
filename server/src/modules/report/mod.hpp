#pragma once
// The report module's routes under /notify/: the counters, the reminder
// lists and the fixed routes. Every route reads only.
#include "http/router.hpp"

namespace mirel {

RouteGroup report_routes();

}  // namespace mirel
