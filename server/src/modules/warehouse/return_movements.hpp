#pragma once
// Stock movements of returns and export vouchers: a customer's return
// (kind 3) and its cancellation (31), a deleted export voucher's goods back
// (4), a return to a supplier (7) and its cancellation (112). Each runs under
// the caller's lock, inside the listener's savepoint, and gives success or
// the writer's error.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Create_Return_Order: records with changeQuantity above 0 of stock-tracked
// classifies, dated at the return's time.
Status write_return_order_movement(DbConn& conn, const Json& payload);
// Cancel_Return_Order: records below 0, as magnitudes, dated now.
Status write_return_cancel_movement(DbConn& conn, const Json& payload);
// Delete_Export_Order: the export's lines back in, with the stock and cost
// after from the records.
Status write_export_delete_movement(DbConn& conn, const Json& payload);
// Create_Return_Import (goods out) and Cancel_Return_Import (`cancel`, goods
// in): the return's stock-tracked lines with the return's own totals, written
// also without lines.
Status write_return_import_movement(DbConn& conn, const Json& payload, const Json& return_document, bool cancel);

}  // namespace mirel
