#pragma once
// Sales-commission schemes (Shops.productRoses): named entries {id, label,
// enableGroupContact}. Each operation takes the request body, runs under the
// caller's database lock and transaction, and answers {"productRoses": the
// whole list as written}.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// POST /shop/addProductRose: {label, enableGroupContact?}.
Result<Json> add_product_rose(DbConn& conn, const Session& session, const Json& body);
// PUT /shop/updateProductRose: {id, label}.
Result<Json> update_product_rose(DbConn& conn, const Session& session, const Json& body);
// DELETE /shop/removeProductRose: {id}.
Result<Json> remove_product_rose(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
