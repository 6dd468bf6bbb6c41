#pragma once
// The shop-settings routes (/shop/...): commission schemes, price lists,
// money sources, the stock overview, campaigns, list ordering and the
// settings screens.
#include "http/router.hpp"

namespace mirel {

RouteGroup shop_settings_routes();

}  // namespace mirel
