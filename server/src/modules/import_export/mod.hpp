#pragma once
// The import order routes: ordering goods from a supplier, changing,
// re-pricing, deleting, showing and listing import orders, and editing their
// invoice code, note and labels.
#include "http/router.hpp"

namespace mirel {

RouteGroup import_export_routes();

}  // namespace mirel
