#pragma once
// The shop's pay-book workbook of a period (POST /tool/paybook/exportAsync):
// the contacts who owe the shop and whom the shop owes, the history of the
// period's entries (retired ones included) with an action for each, and the
// debt entries of each side, all of them and the unsettled ones, with their
// totals. Seven sheets in a fixed order.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/workbook.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// The shop's entries of the period, newest time first (equal times by
// payBookId), each with contactFullName and contactPhone of its contact
// (null when the shop has no such contact). No aliveStatus condition.
ExportStatement pay_book_period_query(const std::string& shop_id, const ExportTimeRange& range);

// The shop's active contacts with a debt on either side, updatedAt newest
// first (those without updatedAt first).
StoreQuery pay_book_debt_contacts_query(const std::string& shop_id);

// The nine values of a debt-sheet row: number, local time, contact name,
// phone without white space, amount, paid, remain, note, employee label.
std::vector<Json> pay_book_line_values(double offset_hours, const ExportLabelMaps& labels, const Json& row,
                                       std::uint32_t number);

struct PayBookFormats {
  lxw_format* text;
  lxw_format* money;
  lxw_format* header;
  lxw_format* title;
  lxw_format* total;
};

// The seven sheets filled from rows handed over a page at a time (no
// database): the debt contacts (to the two contact sheets), then the
// period's entries in history order (to the history and, by type, the debt
// sheets), then the totals. Every sheet takes its rows in order, so the
// workbook may keep them row by row. `labels` must outlive the writer.
class PayBookWorkbookWriter {
 public:
  // Adds the seven sheets with their header rows; the writer's first error.
  static std::expected<PayBookWorkbookWriter, lxw_error> start(const ExportWorkbook& book,
                                                               const ExportLabelMaps& labels, double offset_hours);
  // A contact goes on the side sheet of each debt (debtFromBuyer,
  // debtFromSeller) that reads as a number above 0.
  XlsxStatus write_contacts(std::span<const Json> contacts);
  // Every entry on the history; a debt (type 1 or 2) on its lent or
  // borrowed sheet, and when its remain is not 0 on its open sheet.
  XlsxStatus write_entries(std::span<const Json> rows);
  // The six totals: SUM over the data rows with their cached sum (0 on a
  // sheet without data rows). Once, after the last write.
  XlsxStatus finish();

 private:
  struct Sheet {
    lxw_worksheet* sheet;
    std::span<const ExportColumn> columns;
    const char* total_label;  // null: no total row (the history)
    std::uint32_t counter = 1;
    double sum = 0;
  };
  // Sheets 0 and 1 are the contacts', 2 the history, 3 to 6 the debts'.
  static constexpr std::size_t kHistorySheet = 2;

  PayBookWorkbookWriter(const ExportLabelMaps& labels, double offset_hours)
      : labels_(&labels), offset_hours_(offset_hours) {}
  XlsxStatus write_row(Sheet& target, const std::vector<Json>& values, std::uint16_t sum_col);

  const ExportLabelMaps* labels_;
  double offset_hours_;
  PayBookFormats formats_{};
  std::vector<Sheet> sheets_;
};

// The shop and its labels, the debt contacts and the entries of the range
// (each a page at a time), the workbook filled row by row and the name "So-No-{shop name}({millis}).xlsx". Runs
// on the caller's connection (the route's read snapshot); writes nothing.
Result<PreparedExport> prepare_pay_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                               const std::filesystem::path& folder);

}  // namespace mirel
