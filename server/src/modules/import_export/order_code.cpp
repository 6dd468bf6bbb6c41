/*
 * Gives a new order its code by passing next_running_code the table, the code column, the prefix
 * and a filter on the shop; imports and exports differ only in table and prefix.
 */
#include "modules/import_export/order_code.hpp"

#include "modules/events/import_export.hpp"
#include "modules/import_export/export_order_record.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "store/running_code.hpp"

namespace mirel {

Result<std::string> next_import_order_code(DbConn& conn, std::string_view shop_id) {
  // The shopId filter keeps the numbering per shop, so two shops may hold the same code.
  return next_running_code(conn, kImportOrdersTable, "warehouseCode", kImportOrderCodePrefix,
                           {StoreFilter::Eq("shopId", std::string(shop_id))});
}

Result<std::string> next_export_order_code(DbConn& conn, std::string_view shop_id) {
  return next_running_code(conn, kExportOrdersTable, "warehouseCode", kExportOrderCodePrefix,
                           {StoreFilter::Eq("shopId", std::string(shop_id))});
}

}  // namespace mirel
