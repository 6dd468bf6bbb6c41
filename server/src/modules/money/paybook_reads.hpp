#pragma once
// The read routes of the pay book: the shop's list (GET /paybook/list), a
// contact's live entries (GET /paybook/listOfCustomer) and open entries (GET
// /paybook/remain), one entry with its relations (GET
// /paybook/detail/{payBookId}) and the journal of live entries with a count
// (GET /paybook/record). The query checks run before the lock; the reads run
// under the caller's lock and write nothing.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// Rows per page of the money lists.
inline constexpr std::int64_t kMoneyPageSize = 20;

// The query as an object of texts, checked against each route's rules
// ("validate" for a failed rule; the list also for a sortBy other than
// "remain"/"time" or a sortType other than "DESC"/"ASC").
Result<Json> check_pay_book_list_query(const QueryParams& query);
Result<Json> check_customer_pay_books_query(const QueryParams& query);
Result<Json> check_remain_query(const QueryParams& query);
Result<Json> check_pay_book_record_query(const QueryParams& query);

// {paybooks}: a page of 20 of the shop's entries (closed ones too) by type
// group and search text, each with Contact {phone, fullName, contactId}.
Result<Json> list_pay_books(DbConn& conn, const Session& session, const Json& query);
// {paybooks}: the contact's live entries, newest first, at most 10000.
Result<Json> list_customer_pay_books(DbConn& conn, const Session& session, const Json& query);
// {paybooks}: the contact's open entries (no contactId: entries without
// one), of the type when given, oldest first.
Result<Json> list_remaining_pay_books(DbConn& conn, const Session& session, const Json& query);
// {paybook}: the shop's entry with Contact, its payments (a debt) and, for a
// sale's kept change, retainedChangeSource; NOT_EXIST_DEBT when there is none.
Result<Json> pay_book_detail(DbConn& conn, const Session& session, const std::string& pay_book_id);
// {paybooks, countTotal}: a page of the shop's live entries newest first,
// within the time range and search text; countTotal null when requireCount
// is "no".
Result<Json> pay_book_record(DbConn& conn, const Session& session, const Json& query);

// Rows with Contact {phone, fullName, contactId} attached (null when none).
Status attach_pay_book_contacts(DbConn& conn, std::vector<Json>& rows);

// The rows as a JSON array (moved).
Json rows_to_array(std::vector<Json>&& rows);

}  // namespace mirel
