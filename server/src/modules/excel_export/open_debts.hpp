#pragma once
// A contact's open debts of one side of the pay book, their reconciliation
// with the contact's debt total, the documents behind them, and the debt
// statement answer built from those. Every read runs on the caller's
// connection under the caller's database lock and writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/excel_export/debt_statement.hpp"
#include "store/db.hpp"

namespace mirel {

// A whole signed 64-bit integer of a JSON value: an integer itself (an
// unsigned one above the range saturates), a float cut toward zero
// (saturating, NaN 0), a text of an optional sign and digits only ("+1" is 1;
// " 1", "1.0" and out-of-range texts are 0); null, booleans, lists and
// objects 0. Unlike read_json_f64, true is 0 and "1.9" is 0.
std::int64_t read_json_i64(const Json& value);

// The reconciliation tolerance of a shop row: 0.5 when its currency is the
// text "VND", "JPY" or "KRW" exactly, else 0.005.
double reconciliation_tolerance(const Json& shop);

// The shop's Contacts row of that id (active or not), or none.
Result<std::optional<Json>> find_shop_contact_in_paybook_export(DbConn& conn, const std::string& shop_id,
                                                                const std::string& contact_id);

// The contact's live entries of the pay-book type whose remain exceeds
// 0.000001, ordered by time, createdAt, payBookId (ascending, nulls last).
Result<std::vector<Json>> load_open_pay_books(DbConn& conn, const std::string& shop_id,
                                              const std::string& contact_id, std::int64_t pay_book_type);

// The sum of the rows' remain (read_json_f64) in list order from -0.0.
double sum_pay_book_remain(const std::vector<Json>& rows);

// The first row whose amount, paid and remain disagree beyond the tolerance
// (or are not finite, or are below -tolerance), or nullptr.
const Json* find_invalid_open_debt(const std::vector<Json>& rows, double tolerance);

// The documents the rows name (import side for "Import_Order" and
// "Return_Import", sell side for every other kind), each with its lines in
// rowid order and each line with its product: three queries per side in use.
Result<StatementDocumentMap> load_statement_documents(DbConn& conn, const std::string& shop_id,
                                                      const std::vector<Json>& rows);

// The checked body of a debt statement request.
struct DebtStatementInput {
  std::string contact_id;
  std::int64_t type = 0;  // 1: the contact's debts to the shop; 2: the shop's to the contact
};
// contactId a non-empty JSON text, type reading (read_json_i64) as 1 or 2;
// else "validate".
Result<DebtStatementInput> read_debt_statement_body(const Json& body);

// The answer: on `matched` the payload {statement, reconciliation} for the
// success body; otherwise the whole mismatch answer, sent as it stands.
struct DebtStatementAnswer {
  bool matched = false;
  Json body;
};
// The shop ("Không tìm thấy cửa hàng"), the contact ("Không tìm thấy khách
// hàng"), the open debts and their check against the contact's debt total;
// the documents are read and the statement built only when they agree.
Result<DebtStatementAnswer> debt_statement(DbConn& conn, const Session& session, const DebtStatementInput& input);

}  // namespace mirel
