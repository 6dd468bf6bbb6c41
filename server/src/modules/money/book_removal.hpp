#pragma once
// Removing every cash-book and pay-book entry a document produced, as a
// clean cancel does: the cash entries' money goes back out of (or back into)
// its source. Runs on the caller's connection, under its lock and inside its
// transaction.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Deletes the shop's CashBooks rows of the document one by one, each followed
// by the movement that undoes it on its money source, recorded under
// `action`. A movement the source writer refuses (a row without a usable type
// of money) is skipped and the row stays deleted; store errors end the call.
Status delete_cash_books_by_refer(DbConn &conn, std::string_view action, std::string_view employee_id,
                                  std::string_view refer_id, std::string_view refer_name, std::string_view shop_id);

// Deletes the shop's PayBooks rows of the document.
Status delete_pay_books_by_refer(DbConn &conn, std::string_view shop_id, std::string_view refer_id,
                                 std::string_view refer_name);

// A clean cancel's removal of the document's books: its cash-book entries
// (with their money moves, under `action`) and its pay-book entries, unless
// its debt entry (`debt`, null when it has none) already shows a payment, in
// which case the books stay.
Status delete_document_books_unless_paid(DbConn &conn, std::string_view action, std::string_view employee_id,
                                         std::string_view shop_id, std::string_view refer_id,
                                         std::string_view refer_name, const Json &debt);

// The rows' cashBookId texts as JSON texts (the empty text for a row without
// one), in order: the values of an In condition on cashBookId.
std::vector<Json> collect_cash_book_ids(const std::vector<Json> &rows);

}  // namespace mirel
