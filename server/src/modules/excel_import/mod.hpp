#pragma once
#include "http/router.hpp"

namespace mirel {
// The Excel import routes: the contact upload, the four status routes, and
// the 6 MiB body limit of the four upload routes.
RouteGroup excel_import_routes();
}  // namespace mirel
