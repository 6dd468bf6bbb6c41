#pragma once
// One return order read whole, for GET /returnOrder/{returnId} and for the
// two cancel routes that start from it. Reads only, under the caller's lock
// (and, for the cancels, inside its transaction).
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The shop's SellOrders row of that id as stored (any kind, any status), with
// `Contact`, `SellLines` and `OrderPays` of the order detail appended (null
// where the detail lacks them). `extraInfo` stays as stored, except that a
// counter offset record the detail holds (with its time and employee filled
// in) is set over it. None when the shop has no such order; store errors
// pass on.
Result<std::optional<Json>> load_return_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id);

// GET /returnOrder/{returnId}: {returnOrder} with `parentOrderCode` at its
// end when the order names a parent (the parent's code, or null when the
// parent is gone). NOT_EXIST_ORDER for an id the shop does not have.
Result<Json> return_order_detail(DbConn& conn, const Session& session, const std::string& return_id);

}  // namespace mirel
