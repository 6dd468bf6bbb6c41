#pragma once
// The read routes of the cash book: one entry with its contact and its
// sale's retained change (GET /cashbook/{cashBookId}) and the paged list of
// a time range (GET /cashbook/list). They run under the caller's lock and
// write nothing.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The list query {page, textSearch, startTime, endTime (both required),
// filter} as an object of texts; "validate" for a failed rule.
Result<Json> check_cash_book_list_query(const QueryParams& query);

// {cashBook}: the shop's entry with Contact {phone, fullName, contactId,
// isCustomer, isSupplier} (null without a contact) and, for the receipt a
// sale's retainedChange names, that retainedChange. NOT_EXIST_CASHBOOK
// when the shop has no such entry.
Result<Json> cash_book_detail(DbConn& conn, const Session& session, const std::string& cash_book_id);

// {cashbooks, count}: a page of 20 entries of the range (both ends in),
// newest first, narrowed by the filter object's non-empty lists (employee,
// type, classifyIds, typeOfMoneyIds, contactIds) and the search text; count
// only on the first page, null on the others.
Result<Json> list_cash_book_entries(DbConn& conn, const Session& session, const Json& query);

}  // namespace mirel
