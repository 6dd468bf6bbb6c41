#pragma once
// Stock movements the listener builds line by line from a document in the
// payload: an export voucher (kind 10), a completed stock check (kind 81, goods
// found then goods missing), an import's price change (kind 91, rises then
// falls) and an import received or cancelled after receipt (kinds 1 and 111).
// Each runs under the caller's lock, inside the listener's savepoint, and
// gives success or the writer's first error (a second voucher is then not
// written; the bus's rollback undoes the first).
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Create_Export_Order: one goods-out voucher, also without lines.
Status write_export_order_movement(DbConn& conn, const Json& payload);
// Create_Check_Inventory of a completed check.
Status write_stock_check_movements(DbConn& conn, const Json& payload);
// Change_Price_Import.
Status write_import_cost_change_movements(DbConn& conn, const Json& payload);

// Change_Status_Import_Order: the import's stock-tracked lines as one voucher
// of the given type and action, dated at the import's trackingTime of
// `status`, its note the template's "{}" filled with the import's code.
struct ImportStatusMovement {
  std::int64_t status = 0;
  std::int64_t type = 0;
  std::int64_t action = 0;
  std::string_view note_prefix;  // the note before the import's code
};
Status write_import_status_movement(DbConn& conn, const Json& payload, const ImportStatusMovement& kind);

}  // namespace mirel
