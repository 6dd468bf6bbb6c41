#pragma once
// The counters that export orders, import orders and returned imports move
// (see counters.hpp): stock quantity and value, product rows by stock state,
// goods on their way and imports in process. Each takes the event's payload.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kCreateExportOrder and kDeleteExportOrder.
Status count_new_export_order(DbConn& conn, const Json& payload);
Status count_deleted_export_order(DbConn& conn, const Json& payload);
// kCreateImportOrder, kUpdateImportOrder, kChangePriceImport,
// kChangeStatusImportOrder.
Status count_new_import_order(DbConn& conn, const Json& payload);
Status count_updated_import_order(DbConn& conn, const Json& payload);
Status count_import_price_change(DbConn& conn, const Json& payload);
Status count_import_status_change(DbConn& conn, const Json& payload);
// kCreateReturnImport (goods go back to the supplier) and
// kCancelReturnImport (they come back).
Status count_new_return_import(DbConn& conn, const Json& payload);
Status count_cancelled_return_import(DbConn& conn, const Json& payload);

}  // namespace mirel
