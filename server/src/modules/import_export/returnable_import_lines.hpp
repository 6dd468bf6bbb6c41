#pragma once
// What of an import order can still go back to its supplier: the order's
// lines less what its returns (ImportLines rows of status 7 pointing at
// them through parentLineId) have taken already. Reads only, under the
// caller's lock. The return level of the order plays no part: a line keeps
// its rest until it is returned in full, and a deleted return gives its
// goods back.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

struct ReturnableImport {
  Json lines;                      // copies of the order's lines with something left, quantity = what is left
  Json order;                      // the order's detail (Contact, ImportLines, OrderPays)
  std::vector<Json> return_lines;  // the existing return lines of the order's lines, every column
};

// The returnable lines of the shop's import order, each with its Product
// (kImportLineProductColumns) and its quantity replaced by its own quantity
// less those of the return lines whose parentLineId is its lineId, in the
// order's line order; lines with nothing left are left out. Refuses
// "NOT_EXIST_IMPORT_ORDER" (no such ImportOrders row of the shop) and
// "INVALID_STATUS_IMPORT_ORDER" (its status, cut toward zero, is not 1:
// ordered, cancelled and returns alike). One read of the return lines, by
// membership over the order's line ids.
Result<ReturnableImport> load_returnable_import_lines(DbConn& conn, std::string_view order_id,
                                                      std::string_view shop_id);

}  // namespace mirel
