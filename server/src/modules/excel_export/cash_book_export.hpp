#pragma once
// The cash-book export: the shop's receipts and payments of a time range on
// the sheet "Thu chi", newest first, payments negative and in red, closed by
// a total row.
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"

namespace mirel {

// Contact id text -> {contactId, fullName, phone}.
using CashBookContacts = std::unordered_map<std::string, Json>;

// Reads the shop, the labels, the entries of the range (inclusive, newest
// first, a page at a time) and the contacts each page names, and fills the
// workbook row by row, on the caller's connection
// (the route's read snapshot, store/read_snapshot.hpp). Errors: the shop missing
// (INVALID_DATA), the database error, the writer's error. File name
// "Thu-Chi-{shop name}({millis}).xlsx".
Result<PreparedExport> prepare_cash_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                const std::filesystem::path& folder);

struct CashBookFormats {
  lxw_format* header;
  lxw_format* plain;
  lxw_format* money;
  lxw_format* payment_plain;
  lxw_format* payment_money;
  lxw_format* total_label;
  lxw_format* total;
};

// The sheet "Thu chi" filled from cash-book rows (time, type, classifyId,
// note, amount, typeOfMoneyId, employeeId, contactId) handed over a page at a
// time in sheet order, with the contacts each page names; rows go in order,
// so the workbook may keep them row by row. `labels` must outlive it.
class CashBookSheetWriter {
 public:
  // Adds the sheet with its header row; the writer's first error.
  static std::expected<CashBookSheetWriter, lxw_error> start(const ExportWorkbook& book, const ExportLabelMaps& labels,
                                                             double offset_hours);
  // Writes the next entries, numbered on from the last; the writer's first
  // error.
  XlsxStatus write(std::span<const Json> rows, const CashBookContacts& contacts);
  // The total below the rows: the formula over the amounts with their sum as
  // cached result; with no rows the number 0. Once, after the last write.
  XlsxStatus finish();

 private:
  CashBookSheetWriter(lxw_worksheet* sheet, const ExportLabelMaps& labels, double offset_hours)
      : sheet_(sheet), labels_(&labels), offset_hours_(offset_hours) {}

  lxw_worksheet* sheet_;
  const ExportLabelMaps* labels_;
  double offset_hours_;
  CashBookFormats formats_{};
  std::uint32_t next_row_ = 1;
  double sum_ = 0;
};

}  // namespace mirel
