#pragma once
// The shop's pay-book workbook of a period (POST /tool/paybook/exportAsync):
// the contacts who owe the shop and whom the shop owes, the history of the
// period's entries (retired ones included) with an action for each, and the
// debt entries of each side, all of them and the unsettled ones, with their
// totals. Seven sheets in a fixed order.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/workbook.hpp"
#include "store/db.hpp"

namespace mirel {

// The shop's entries of the period, newest time first (equal times by
// payBookId), each with contactFullName and contactPhone of its contact
// (null when the shop has no such contact). No aliveStatus condition.
Result<std::vector<Json>> read_pay_book_period_rows(DbConn& conn, const std::string& shop_id,
                                                    const ExportTimeRange& range);

// The shop's active contacts with a debt on either side, updatedAt newest
// first (those without updatedAt first).
Result<std::vector<Json>> read_pay_book_debt_contacts(DbConn& conn, const std::string& shop_id);

// The nine values of a debt-sheet row: number, local time, contact name,
// phone without white space, amount, paid, remain, note, employee label.
std::vector<Json> pay_book_line_values(double offset_hours, const ExportLabelMaps& labels, const Json& row,
                                       std::uint32_t number);

// Fills the seven sheets from rows already read (no database).
XlsxStatus build_pay_book_workbook(const ExportWorkbook& book, const std::vector<Json>& rows,
                                   const std::vector<Json>& contacts, const ExportLabelMaps& labels,
                                   double offset_hours);

// The shop and its labels, the entries of the range and the debt contacts,
// the filled workbook and the name "So-No-{shop name}({millis}).xlsx". Runs
// on the caller's connection (the route's read snapshot); writes nothing.
Result<PreparedExport> prepare_pay_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                               const std::filesystem::path& folder);

}  // namespace mirel
