#pragma once
// An order served with the present rows of the products on its lines, so
// that each line can be shown with its product as it stands now.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {order: the full order detail, mapProducts: productId text -> the active
// product row of the shop (the repair-service product under the shop id)}.
// A line whose product was deleted or deactivated has no entry. Refuses
// NOT_EXIST_ORDER for an order that is not the shop's. Reads only, under the
// caller's lock.
Result<Json> map_order_products(DbConn& conn, const Session& session, const std::string& order_id);

}  // namespace mirel
