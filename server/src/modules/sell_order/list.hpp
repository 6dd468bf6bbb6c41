#pragma once
// The sell-order lists of the order screens: 20 orders a page with their
// customers, and on the first page the status counters and totals.
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The 54 columns of a listed order followed by `contactId`, which the lists
// read for the customer and leave out of their answers.
std::span<const FieldName> sell_order_list_columns();

// GET /sellOrder/listV34 with its parameter object (convert_query_to_json):
// {orders, meta, countData, statisticInfo}. orders: the page of order rows,
// each ending with `Contact` {phone, fullName, contactId} unless the request
// names a contactId. On the first page of a sale or repair list the status
// counters, the totals and meta {total} of the chosen tab (or null); on the
// first page of another kind countData {} and the other two null; later
// pages all three null. Reads only, under the caller's lock; a store error
// is passed on.
Result<Json> list_sell_orders_v34(DbConn& conn, const Session& session, const Json& params);

// GET /sellOrder/list (the earlier form): {orders, meta}; `Contact` is
// {phone, fullName}; meta is {total: every order under the page's
// conditions} on a first page without a text condition, else null.
Result<Json> list_sell_orders(DbConn& conn, const Session& session, const Json& params);

}  // namespace mirel
