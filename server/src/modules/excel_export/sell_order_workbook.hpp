#pragma once
// The workbook of the sell-order export: an overview sheet with one row per
// order and a detail sheet with one row per line, in the sales layout
// ("Tổng quan đơn hàng", "Chi tiết đơn hàng") or the rent layout
// ("Tổng quan đơn thuê", "Chi tiết đơn thuê"). Returns (kindOfOrder -1) show
// their quantities, totals, payments and unpaid amounts negated.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/sheet_cells.hpp"

namespace mirel {

struct SellOrderSheetOptions {
  bool rent = false;             // the rent layout
  bool rent_by_day_off = false;  // rent layout with times, not dates
  double offset_hours = 7;
  std::string shop_id;           // the repair-service line's product id
};

// Rows: the export query's rows in its order (an order's lines consecutive)
// with the enrichment keys. An order opens an overview row when its orderId
// differs from the previous row's; a row with a line adds a detail row.
XlsxStatus write_sell_order_workbook(const ExportWorkbook& book, const std::vector<Json>& rows,
                                     const SellOrderSheetOptions& options, const ExportLabelMaps& labels);

// On a return the value read as a number, negated (make_json_number);
// otherwise the value unchanged.
Json signed_amount_value(const Json& value, bool is_return);

}  // namespace mirel
