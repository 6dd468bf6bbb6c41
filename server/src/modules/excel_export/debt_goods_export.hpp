#pragma once
// The goods-debt export: every DebtGoods entry of the shop in a time range
// (closed ones included) on the sheet "Lịch sử nợ hàng", newest first. It is
// answered with its link at once (publish_export_file), not as a job.
#include <filesystem>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"

namespace mirel {

// Reads the shop, the labels and the entries of the range (inclusive, with
// their contact and product, falling back to the name and phone stored on
// the entry) and fills the workbook, on the caller's connection (the route's
// read snapshot, store/read_snapshot.hpp).
// File name "So-No-Hang-{shop name}({millis}).xlsx".
Result<PreparedExport> prepare_debt_goods_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                 const std::filesystem::path& folder);

// The action text of an entry: by type 1 "Mượn nợ", 2 "Cho nợ", 11 "Xuất ra",
// 22 "Thu về", else ""; " | Đã đóng" appended when aliveStatus is the
// integer 0.
std::string debt_goods_action_text(const Json& type, const Json& alive_status);

XlsxStatus write_debt_goods_sheet(const ExportWorkbook& book, const std::vector<Json>& rows, double offset_hours,
                                  const ExportLabelMaps& labels);

}  // namespace mirel
