/*
 * Binds one GET path to a payload builder whose handler takes no input.
 */
#include "shop/routes.hpp"

#include "http/handler_road.hpp"
#include "shop/active_shop.hpp"

namespace mirel {

RouteGroup shop_routes() {
  RouteGroup g;
  g.get("/shop/active", read_handler(no_input, build_active_shop_payload));
  return g;
}

}  // namespace mirel
