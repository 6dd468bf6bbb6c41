#pragma once
// The human codes of new import and export orders: "NH" or "XH" and a number.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// "NH" followed by n = the number of the shop's ImportOrders rows (imports
// and returns, every status) + 1. After a deletion that count can name a
// code still carried by a row of the shop; n is then the highest number of
// the shop's "NH" codes + 1, so no two orders share a code. Call it under
// the database lock, in the transaction that inserts the order.
Result<std::string> next_import_order_code(DbConn& conn, std::string_view shop_id);

// "XH" followed by the number of the shop's ExportOrders rows + 1, or, when
// a row of the shop already carries that code (an export was deleted since),
// the highest number of the shop's "XH" codes + 1. Same lock and transaction
// as next_import_order_code.
Result<std::string> next_export_order_code(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
