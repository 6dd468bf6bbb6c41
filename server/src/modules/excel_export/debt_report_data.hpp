#pragma once
// The data of a contact's debt detail report: the entries of one side of
// the pay book over a period ("range"), since the debt last stood at zero
// ("cycle") or still open ("open", which falls back to "cycle" when the open
// debts disagree with the contact's debt total), with the documents behind
// them and what the balances are computed from. The workbook is written by
// debt_report_workbook.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"
#include "modules/excel_export/debt_statement.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked request: kind 1 (what the contact owes) or 2 (what the shop
// owes), the scope "range", "cycle" or "open", the canonical bounds.
struct DebtReportInput {
  std::string contact_id;
  std::string start;
  std::string end;
  std::int64_t kind = 1;
  std::string scope = "range";
  bool include_no_debt_orders = false;
};
// startTime, endTime (normalize_time_value), contactId (a non-empty text),
// then the query: type (signed digits, 1 or 2; default 1),
// includeNoDebtOrders ("1" or "0"), scope ("open", "cycle", "range"); any
// failure "validate". A start after the end: INVALID_DATA "Ngày bắt đầu không
// được lớn hơn ngày kết thúc".
Result<DebtReportInput> check_debt_report_request(const Json& body, const QueryParams& query);

struct DebtReportData {
  std::vector<Json> rows;  // entries, and in "range" the debt-free orders
  std::string start;
  std::string end;
  std::string title;
  std::string scope;             // "open" only when the open debts held
  std::optional<Json> opening;   // the zero point ("cycle"), the entry before an empty range
  std::optional<std::string> note;
  std::optional<std::string> period_text;
  StatementDocumentMap documents;
  std::int64_t kind = 1;
  double contact_debt = 0;
};

// The running debt just before an entry: debtAmount - amount for the debts
// (types 1 and 2), debtAmount + amount for payments and clearings.
double pay_book_debt_before(const Json& row);

// Whole parts grouped by "." from the right, a fraction after ",", the sign
// kept: 1500000 -> "1.500.000", -1234 -> "-1.234", -0 -> "0",
// 1500000.5 -> "1.500.000,5". Exact digits up to 1e21 (unlike money_text,
// which saturates at the 64-bit range).
std::string format_grouped_number(double value);

// Is the row a debt-free order (isNoDebtOrder truthy) rather than an entry?
bool is_no_debt_order_row(const Json& row);

// userId -> nameUserInShop of the shop's Employees rows (later rows win).
std::unordered_map<std::string, std::string> load_employee_names(const std::vector<Json>& employees);

// The report's rows and documents. Reads under the caller's database lock.
Result<DebtReportData> build_debt_report_data(DbConn& conn, const std::string& shop_id, const Json& shop,
                                              const Json& contact, const DebtReportInput& input);

}  // namespace mirel
