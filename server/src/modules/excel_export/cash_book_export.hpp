#pragma once
// The cash-book export: the shop's receipts and payments of a time range on
// the sheet "Thu chi", newest first, payments negative and in red, closed by
// a total row.
#include <filesystem>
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

// Reads the shop, the labels, the entries of the range (inclusive) and the
// contacts they name, and fills the workbook, on the caller's connection
// (the route's read snapshot, store/read_snapshot.hpp). Errors: the shop
// missing (INVALID_DATA), the database error, the writer's error. File name
// "Thu-Chi-{shop name}({millis}).xlsx".
Result<PreparedExport> prepare_cash_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                const std::filesystem::path& folder);

// The sheet from cash-book rows (time, type, classifyId, note, amount,
// typeOfMoneyId, employeeId, contactId). The total below the rows is the
// formula over the amounts with their sum as cached result; with no rows it
// is the number 0.
XlsxStatus write_cash_book_sheet(const ExportWorkbook& book, const std::vector<Json>& rows,
                                 const CashBookContacts& contacts, const ExportLabelMaps& labels,
                                 double offset_hours);

}  // namespace mirel
