#pragma once
// The two lists that lead to merging confirmed sales of one customer: the
// customers with more than one such sale, and the sales of one customer.
// A confirmed sale is a SellOrders row of the shop with statusOfOrder 2 and
// kindOfOrder 1. Both read only, under the caller's lock, 20 rows a page
// (`page` from 1; a missing or unreadable page is the first), and pass a
// store error on.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /sellOrder/orderInfoToMerge?contactId=&page=: {orders: the confirmed
// sales of that contactId (compared as text, an empty one included), every
// column, oldest time first, nulls last}. A missing contactId is "validate".
Result<Json> list_orders_to_merge(DbConn& conn, const Session& session, const QueryParams& query);

// GET /sellOrder/contactInfoToMerge?page=: {contacts: one object per
// customer (orders without one form their own group) with more than one
// confirmed sale, {contactId, total, time: the earliest, fullName, phone},
// by earliest time, groups without a time last}. Name and phone come from
// the shop's Contacts row, active or not; null without one.
Result<Json> list_contacts_to_merge(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
