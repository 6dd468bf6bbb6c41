#pragma once
// Creating an export order: goods taken out of the shop's stock without a
// sale (lost, broken, used), optionally tagged with one of the shop's export
// reasons and valued at the products' current cost. The order writes no
// stock itself: its event carries the stock after the export per variant
// and the product, warehouse and shop-settings listeners apply it.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// A checked create body.
struct ExportOrderRequest {
  Json body;    // productAmount, netAmount, time, note, noteImages as sent, in the body's order
  Json lines;   // the ExportLines list as sent
  Json reason;  // the export reason: classifyId when a non-empty text, else null
};

// The body's form, before the database is touched ("validate" at the first
// failure, in this order): an object; productAmount and netAmount numbers or
// numeric texts; time present and readable as a time (its value is not
// kept: the order carries the server's time); note and classifyId texts,
// null or absent; ExportLines a list of at most 100 lines of the import
// line shape. Other keys are dropped.
Result<ExportOrderRequest> check_export_order_body(Json& body);

// Creates the order of a checked body and raises kCreateExportOrder with
// {exportOrder, mapDataClassifies, mapProducts}. The caller holds the
// database lock and an open transaction and commits on success. Refusals,
// all before any write, in this order: "NOT_EXIST_PRODUCT" (a line's product
// is not an active product of the shop), "PRODUCT_NOT_ACTIVE_INVENTORY";
// then line by line "DOUBLE_PRODUCT", "ZERO_QUANTITY", "NOT_MATCH_AMOUNT" (a
// priceCost other than the product's), "EXPORT_TOO_MUCH" (above the stock of
// the line's unit row), "NOT_MATCH_AMOUNT" (netAmount other than quantity x
// priceCost); "EXPORT_TOO_MUCH" when a variant's lines together take out
// more base units than it holds; "ZERO_PRODUCT" (no lines); and
// "NOT_MATCH_AMOUNT" when productAmount or netAmount differs from the sum of
// the lines. Amounts are compared exactly. Gives {order}: the stored order
// with `ExportLines`, its lines in request order, each with its `Product`
// as it stands after the export.
Result<Json> create_export_order(DbConn& conn, const Session& session, const ExportOrderRequest& request,
                                 std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
