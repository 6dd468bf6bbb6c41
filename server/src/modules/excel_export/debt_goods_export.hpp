#pragma once
// The goods-debt export: every DebtGoods entry of the shop in a time range
// (closed ones included) on the sheet "Lịch sử nợ hàng", newest first. It is
// answered with its link at once (publish_export_file), not as a job.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"

namespace mirel {

// Reads the shop, the labels and the entries of the range (inclusive, with
// their contact and product, falling back to the name and phone stored on
// the entry; through a cursor a page at a time) and fills the workbook row
// by row, on the caller's connection (the route's
// read snapshot, store/read_snapshot.hpp).
// File name "So-No-Hang-{shop name}({millis}).xlsx".
Result<PreparedExport> prepare_debt_goods_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                 const std::filesystem::path& folder);

// The action text of an entry: by type 1 "Mượn nợ", 2 "Cho nợ", 11 "Xuất ra",
// 22 "Thu về", else ""; " | Đã đóng" appended when aliveStatus is the
// integer 0.
std::string debt_goods_action_text(const Json& type, const Json& alive_status);

// The sheet filled from the export query's rows (with the products'
// properties) handed over a page at a time in sheet order, so the workbook
// may keep its rows row by row. `labels` must outlive it.
class DebtGoodsSheetWriter {
 public:
  // Adds the sheet with its header row; the writer's first error.
  static std::expected<DebtGoodsSheetWriter, lxw_error> start(const ExportWorkbook& book,
                                                              const ExportLabelMaps& labels, double offset_hours);
  // Writes the next entries, numbered on from the last; the writer's first
  // error.
  XlsxStatus write(std::span<const Json> rows);

 private:
  DebtGoodsSheetWriter(lxw_worksheet* sheet, const ExportLabelMaps& labels, double offset_hours)
      : sheet_(sheet), labels_(&labels), offset_hours_(offset_hours) {}

  lxw_worksheet* sheet_;
  const ExportLabelMaps* labels_;
  double offset_hours_;
  lxw_format* cell_ = nullptr;
  lxw_format* number_ = nullptr;
  std::uint32_t next_row_ = 1;
};

}  // namespace mirel
