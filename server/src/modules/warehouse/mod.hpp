#pragma once
// The warehouse routes: /warehouse/delete, changeValidTax,
// detailWareHouseOrder and listRecord.
#include "http/router.hpp"

namespace mirel {

RouteGroup warehouse_routes();

}  // namespace mirel
