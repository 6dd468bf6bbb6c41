#pragma once
// The debt detail report as a one-sheet workbook: merged information lines
// (title, period, contact, shop, opening and closing balance in figures and
// in words, a warning note, the export time), a header of eleven columns,
// then per report row a bold entry row followed by italic rows for its
// document's lines and the fees, discounts and prepayment between them and
// the entry. No formulas: every figure is computed here.
#include <filesystem>
#include <string>
#include <unordered_map>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/excel_export/debt_report_data.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/workbook.hpp"
#include "store/db.hpp"

namespace mirel {

// The word of the shop's currency on the balance lines: "đồng" for VND, the
// sign of the codes the table knows; any other code itself ("vnd" stays
// "vnd"), the empty text when the currency is no text.
std::string debt_report_currency_symbol(const Json& shop);

// A balance in Vietnamese words; a negative one is "âm " and the words of
// its magnitude.
std::string spell_signed_amount(double amount);

// The opening and closing balances of the report's rows.
struct DebtReportBalances {
  double opening = 0;
  double closing = 0;
};
DebtReportBalances debt_report_balances(const DebtReportData& data);

// Fills the report sheet (no database).
XlsxStatus write_debt_report_workbook(const ExportWorkbook& book, const DebtReportData& data, const Json& shop,
                                      const Json& contact, const std::unordered_map<std::string, std::string>& employees);

// The shop, the contact ("Không tìm thấy khách hàng"), the report data, the
// shop's employees, the filled workbook and the name
// "Bao-Cao-Cong-No-{contact name}({millis}).xlsx". On the caller's
// connection (the route's read snapshot).
Result<PreparedExport> prepare_debt_report_export(DbConn& conn, const Session& session, const DebtReportInput& input,
                                                  const std::filesystem::path& folder);

}  // namespace mirel
