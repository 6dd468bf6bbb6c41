#pragma once
// The warehouse routes: /warehouse/delete, changeValidTax,
// detailWareHouseOrder and listRecord; the stock checks' /checkInventory/create,
// cancel, delete, detailOrder and list.
#include "http/router.hpp"

namespace mirel {

RouteGroup warehouse_routes();

}  // namespace mirel
