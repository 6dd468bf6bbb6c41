#pragma once
// The cash book (CashBooks): one receipt (type 1) or payment (any other
// type) against one money source. The writers check nothing: callers build
// the entry, the writers add the search text, the shop and the employee and
// insert it. Every operation runs under the caller's lock and transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"
#include "store/db.hpp"

namespace mirel {

// The entry a caller hands to write_cash_book (borrowed; the writer copies).
struct CashBookDraft {
  std::string note = {};
  Json contactId = {};      // the contact's id or null
  Json time = {};           // stored unchanged
  Json typeOfMoneyId = {};  // the money source
  std::string classifyId = {};
  std::optional<Json> referFromId = {};  // absent: neither referFromId nor referFromName is written
  std::string referFromName = {};
  double amount = 0;
  std::int64_t type = 0;
};

// Builds the row {contactId, time, amount (make_json_number), type, note,
// classifyId, typeOfMoneyId, textSearch of [category label, amount, note],
// and referFromId, referFromName when the draft has a document} and inserts
// it with insert_cash_book_row for the shop row's shopId (empty when it is
// not a string). Gives the stored row; store errors are passed on.
Result<Json> write_cash_book(DbConn& conn, const Json& shop, const CashBookDraft& entry, std::string_view employee_id);

// insert_cash_book_row, the writer beneath, is one of the order books
// (order_books.hpp).

}  // namespace mirel
