#pragma once
// What of a sold order can still be returned: its lines, each with the
// quantity the live returns (SellLines of kind -1 in orderStatus 7 naming
// the line as parentLineId) have not yet taken back. Reads only; runs under
// the caller's lock (and, for a return's creation, inside its transaction).
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

struct ReturnData {
  // Copies of the sold lines with something left, quantity replaced by what
  // is left, in the order's line order (each keeps its Product).
  std::vector<Json> returnableLines;
  Json soldOrder;  // the order detail, unchanged
  // The lines of the order's live returns, as stored (the store's order).
  std::vector<Json> earlierReturnLines;
};

// Refuses NOT_EXIST_ORDER (no such order of the shop) and
// INVALID_STATUS_SELL_ORDER (any status but 5, whatever the kind); store
// errors pass on.
Result<ReturnData> load_return_data(DbConn& conn, std::string_view order_id, std::string_view shop_id);

// GET /returnOrder/loadDataReturn?parentId=: {SellLines: the returnable
// lines, Contact: the sold order's contact or null}. A missing parentId
// names no order. Refusals as load_return_data.
Result<Json> return_data_of_order(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
