#pragma once
// The sell-order export: the shop's orders of a time range with their lines,
// customers and products, in the sales layout or, for kindOfOrder 3, the
// rent layout (sell_order_workbook.hpp).
#include <filesystem>
#include <optional>
#include <string>

#include "base/session.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "store/db.hpp"

namespace mirel {

struct SellOrderExportBody {
  ExportTimeRange range;
  std::optional<std::string> contact_id;     // only a JSON text counts
  std::optional<std::int64_t> kind_of_order;  // only a JSON integer counts
  bool include_all = false;                  // truthy includeAll without a kind: every kind
};

// startTime and endTime ("validate" when either is no time), then contactId,
// includeAll and kindOfOrder as above.
Result<SellOrderExportBody> read_sell_order_export_body(const Json& body);

// Reads the shop, the labels and the orders of the range (one query with
// lines, customers and products, then the orders' JSON fields, the
// customers' tax data and the products' attributes) and fills the workbook;
// the caller holds the database lock. File name
// "Don-Hang-{shop name}({millis}).xlsx", "Don-Cho-Thue-..." for rent orders.
Result<PreparedExport> prepare_sell_order_export(DbConn& conn, const Session& session, const SellOrderExportBody& body,
                                                 const std::filesystem::path& folder);

}  // namespace mirel
