#pragma once
// Import orders through the product rows. Goods ordered (status 2) count in
// noArriving of each line's own row, unconverted, until the order changes
// status: received (2 -> 1) sets each variant's stock and base cost from
// mapDataClassifies, priceImport per unit from the lines, lastUpdatedAt, and
// on request the sell prices; cancelled after receipt (1 -> 3) sets stock
// and cost back; cancelled while ordered (2 -> 3) only lowers noArriving.
//
// Run by the product listener under the raising handler's lock, inside its
// transaction and the bus's savepoint; the first store error is returned.
// A line whose product is not in mapProducts is skipped by every status
// change.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// {importOrder {ImportLines}}: each line's quantity added to noArriving.
Status add_import_arrivals(DbConn& conn, const Json& payload);
// {oldImportOrder, newImportOrder, mapOldProducts, mapNewProducts}: an
// ordered old version's lines off noArriving, then an ordered new version's
// lines on it (not netted); only lines whose product is in its version's map.
Status move_edited_import_arrivals(DbConn& conn, const Json& payload);
// {oldStatus, newStatus, importOrder {ImportLines}, mapProducts,
// mapDataClassifies, time}; status pairs other than 1->3, 2->1 and 2->3
// write nothing.
Status apply_import_status_change(DbConn& conn, const Json& payload);

}  // namespace mirel
