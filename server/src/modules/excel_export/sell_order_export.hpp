#pragma once
// The sell-order export: the shop's orders of a time range with their lines,
// customers and products, in the sales layout or, for kindOfOrder 3, the
// rent layout (sell_order_workbook.hpp).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/row_pages.hpp"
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

// The export's one statement and its values: the orders of the session's
// shop in the range (of the contact, of the kind as above) joined with their
// lines, customers and products, newest first, an order's lines together.
using SellOrderExportQuery = ExportStatement;
SellOrderExportQuery sell_order_export_query(const Session& session, const SellOrderExportBody& body);

// Adds to the statement's rows the orders' JSON fields (addressToShip,
// noteImages, shippingData, extraInfo), the customers' taxInfo as
// contactTaxInfo and the products' properties as productProperties, looked
// up by key. On error the rows are unchanged.
Status enrich_sell_order_rows(DbConn& conn, std::vector<Json>& rows);

// Reads the shop, the labels and the orders of the range (one query with
// lines, customers and products, read through a cursor a page of rows at a
// time; each page then takes the orders' JSON fields, the customers' tax data
// and the products' attributes) and fills the workbook row by row, so memory
// stays bounded whatever the range holds. Runs on the caller's connection:
// the route gives it a read snapshot of its own (store/read_snapshot.hpp); every
// read must see the same moment. File name
// "Don-Hang-{shop name}({millis}).xlsx", "Don-Cho-Thue-..." for rent orders.
Result<PreparedExport> prepare_sell_order_export(DbConn& conn, const Session& session, const SellOrderExportBody& body,
                                                 const std::filesystem::path& folder);

}  // namespace mirel
