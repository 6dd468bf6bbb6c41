#pragma once
// The sales per customer group of the two sales reports, grouped outside
// SQL: the orders are read once and summed exactly per customer, then the
// customers folded into their groups. Each customer's orders come from the
// kept sums per person and day (kept_person_sums.hpp) where they answer;
// under the caller's lock or snapshot, database errors unchanged.
#include <optional>

#include "base/api_error.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel {

// The page and (page 0) totals of query_group_contact_rows for the same
// conditions over SellOrders t (any, subqueries included), from one read
// of the range's kept person sums or of its orders (the covering index),
// summed exactly per customer
// and folded into the groups through the contact book as it is at read
// time: a customer moved to another group carries its past orders with it,
// as the statement's join did, and no edit of a contact touches anything
// kept. The statement joined every order of the range to its contact's
// wide row. std::nullopt also when an order holds a value the exact sums
// do not take (an amount not carried, a kind that is no integer, a shop or
// customer that is no text), a contact row is doubled or its group is no
// text, integer or null.
Result<std::optional<ReportPage>> group_contact_page_in_memory(DbConn& conn, const SaleQuery& query,
                                                               bool count_groups);

}  // namespace mirel
