#pragma once
// The product catalogue's routes: product groups are created, updated and
// taken apart (classifies, units, whole groups): POST /product/createGroup,
// PUT /product/updateGroup, DELETE /product/removeClassifyInGroup,
// /product/deleteGroup, /product/removeUnitInClassify,
// /product/removeUnitInGroup.
#include "http/router.hpp"

namespace mirel {

RouteGroup product_routes();

}  // namespace mirel
