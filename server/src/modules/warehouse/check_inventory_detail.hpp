#pragma once
// GET /checkInventory/detailOrder: one stock check of the shop (whoever
// counted it) with each line's product.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {checkInventory: the stored check, each line with `Product` (the 66
// detail columns of its product, active or not; every one null when the
// product is gone)}. While the check is in progress (status 2) each line's
// appInventory shows the product's current noInventory, so that a save
// taken up again is completed against the stock of the moment; the store is
// not changed. NOT_EXIST_ORDER when the shop has no such check. Reads only,
// under the caller's lock.
Result<Json> check_inventory_detail(DbConn& conn, const Session& session, const std::string& check_id);

}  // namespace mirel
