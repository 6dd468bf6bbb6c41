#pragma once
// The rent order list of the rent screen (GET /rentOrder/listV34): twenty
// rentals a page, and on the first page the status counters and the money
// totals of the filtered rentals.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {orders, meta, countData, statisticInfo} from the query object
// (convert_query_to_json). orders: the page of SellOrders rows (every
// field), each ending with `Contact` {phone, fullName, contactId} or null
// unless the request names a contactId; rejected and cancelled rentals only
// when asked for by status; never an order of another kind. First page
// only (else null): countData ("0" every status but 3 and 6, then "5", "4",
// "6", "2", "1", "3", then others met; counted without the status filter),
// statisticInfo (count, product and quantity sums, netAmount and
// moneyFromCustomer of statuses 2, 4, 5 or of the chosen status, and the
// deposits held, warranties and cashbacks owed, a missing amount counting
// 0) and meta {total} of the chosen tab, or null. A page beyond the end,
// however large, is empty. Reads only, under the caller's lock; a store
// error is passed on.
Result<Json> list_rent_orders(DbConn& conn, const Session& session, const Json& query);

}  // namespace mirel
