#pragma once
// GET /returnOrder/list: one page of the shop's return orders, newest first.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kReturnListPageSize = 20;

// From the query parameters as texts (convert_query_to_json), none of which
// is ever refused: {orders, countTotal}. orders: 20 rows of kind -1 (every
// column), `time` descending with nulls first, from the 1-based `page`
// (missing, unreadable or below 1: the first; huge pages saturate), each
// with `Contact` {contactId, phone, fullName} or null unless `contactId`
// filters the list; `textSearch` of at least two characters after trimming
// matches the stored search text as sent; `startTime` and `endTime` filter
// (both ends included) only when both read as times. countTotal: the rows
// of every page, or null when `requireCount` is exactly "no". Reads only,
// under the caller's lock; store errors pass on.
Result<Json> list_return_orders(DbConn& conn, const Session& session, const Json& params);

}  // namespace mirel
