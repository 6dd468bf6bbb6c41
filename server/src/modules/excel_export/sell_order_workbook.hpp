#pragma once
// The workbook of the sell-order export: an overview sheet with one row per
// order and a detail sheet with one row per line, in the sales layout
// ("Tổng quan đơn hàng", "Chi tiết đơn hàng") or the rent layout
// ("Tổng quan đơn thuê", "Chi tiết đơn thuê"). Returns (kindOfOrder -1) show
// their quantities, totals, payments and unpaid amounts negated.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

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

struct SellOrderFormats {
  lxw_format* header;
  lxw_format* plain;
  lxw_format* number;
};

// Fills the two sheets from the export query's rows in its order (an
// order's lines consecutive) with the enrichment keys, handed over a page at
// a time, so that only a page of rows is held. An order opens an overview row
// when its orderId differs from the previous row's (across pages too); a row
// with a line adds a detail row. Rows go to each sheet in order, so the
// workbook may keep its rows row by row (WorkbookRows::RowByRow).
class SellOrderWorkbookWriter {
 public:
  // Adds the two sheets with their header rows. `options` and `labels` must
  // outlive the writer.
  static std::expected<SellOrderWorkbookWriter, lxw_error> start(const ExportWorkbook& book,
                                                                 const SellOrderSheetOptions& options,
                                                                 const ExportLabelMaps& labels);
  // Writes the next rows; the writer's first error.
  XlsxStatus write(std::span<const Json> rows);

 private:
  SellOrderWorkbookWriter(const SellOrderSheetOptions& options, const ExportLabelMaps& labels)
      : options_(&options), labels_(&labels) {}

  const SellOrderSheetOptions* options_;
  const ExportLabelMaps* labels_;
  SellOrderFormats formats_{};
  lxw_worksheet* overview_ = nullptr;
  lxw_worksheet* detail_ = nullptr;
  std::uint32_t order_number_ = 1;
  std::uint32_t line_number_ = 1;
  std::optional<std::string> previous_order_;
};

// On a return the value read as a number, negated (make_json_number);
// otherwise the value unchanged.
Json signed_amount_value(const Json& value, bool is_return);

}  // namespace mirel
