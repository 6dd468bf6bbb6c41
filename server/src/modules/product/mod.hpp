#pragma once
// The product catalogue's routes: product groups are created, updated and
// taken apart (classifies, units, whole groups).
#include "http/request.hpp"
#include "http/router.hpp"
#include "store/app_state.hpp"

namespace mirel {

RouteGroup product_routes();

// POST /product/createGroup
Response create_group_handler(const AppStatePtr& state, Request& req);
// PUT /product/updateGroup
Response update_group_handler(const AppStatePtr& state, Request& req);
// DELETE /product/removeClassifyInGroup
Response remove_classify_in_group_handler(const AppStatePtr& state, Request& req);
// DELETE /product/deleteGroup
Response delete_group_handler(const AppStatePtr& state, Request& req);
// DELETE /product/removeUnitInClassify
Response remove_unit_in_classify_handler(const AppStatePtr& state, Request& req);
// DELETE /product/removeUnitInGroup
Response remove_unit_in_group_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
