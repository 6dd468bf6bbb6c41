#include "modules/product/mod.hpp"

namespace mirel {

RouteGroup product_routes() {
  RouteGroup routes;
  return routes;
}

}  // namespace mirel
