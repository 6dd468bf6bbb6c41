#pragma once
// The product catalogue's routes: product groups are created, updated and
// taken apart (classifies, units, whole groups): POST /product/createGroup,
// PUT /product/updateGroup, DELETE /product/removeClassifyInGroup,
// /product/deleteGroup, /product/removeUnitInClassify,
// /product/removeUnitInGroup; and the product lists of the screens, which
// only read: the management list, the sales screen's product sync and
// sales list, the pickers (debt, export, rent, toppings, combo parts,
// pre-orders, ingredients), the goods-debt list and category counts, the
// web-shop list and the stock overview counters (all GET under /product/).
#include "http/router.hpp"

namespace mirel {

RouteGroup product_routes();

}  // namespace mirel
