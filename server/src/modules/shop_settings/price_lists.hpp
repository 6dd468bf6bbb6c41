#pragma once
// Named price lists (Shops.priceLists) and every product's data for one list.
// Each operation runs under the caller's database lock and transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The id of a list added now: whole seconds since the epoch, or, when that
// id is already taken, the highest id of the list + 1.
std::int64_t next_price_list_id(const Json& list, std::int64_t now_ms);


// POST /shop/addPriceList {label}, PUT /shop/updatePriceList {id, label}:
// {"priceLists": the whole list as written}.
Result<Json> add_price_list(DbConn& conn, const Session& session, const Json& body);
Result<Json> update_price_list(DbConn& conn, const Session& session, const Json& body);
// DELETE /shop/removePriceList {id}: removes the list and takes its id out of
// every product of the shop.
Result<Json> remove_price_list(DbConn& conn, const Session& session, const Json& body);
// GET /shop/dataPriceList?id=: {"data": {productId: the product's data for
// the list, or []}} over the shop's active products that name the list.
Result<Json> data_price_list(DbConn& conn, const Session& session, std::int64_t id);

}  // namespace mirel
