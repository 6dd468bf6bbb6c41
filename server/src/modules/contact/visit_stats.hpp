#pragma once
// A customer's running order counters (per status), visits, spending,
// hasTransaction and last visit, kept in step with the customer's sell and
// rent orders. Nothing here recomputes them from the orders: they only move
// by the amounts of the tables in visit_stats.cpp, and lastVisited only
// moves forward. The walk-in customer is not treated apart.
//
// Everything runs under the raising handler's lock, inside the bus's
// savepoint; store errors are handed back unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// (column, amount) pairs added to a contact's counters in one statement.
using ContactCounterChanges = std::vector<std::pair<std::string, double>>;

// Adds the amounts to the contact's columns (a null counts as 0) in one
// UPDATE; a contact that does not exist changes no row and is no error.
Status increment_contact_counters(DbConn& conn, std::string_view contact_id, const ContactCounterChanges& changes);

// Puts lastVisited (canonical time text) into `changes` when `time` reads as
// a time later than the contact's readable lastVisited (a stored value that
// does not read is replaced). `contact` and `time` may be null.
void set_last_visited_if_later(Json& changes, const Json* contact, const Json* time);

// Moves the counters for an order going from status `old_status` to
// `new_status` (1->2, 1->3, 2->4, 2->6, 4->5, 4->6, 5->6; every other pair
// writes nothing). 4->5 also sets hasTransaction and moves lastVisited; 5->6
// lowers spendMoney by netAmount - extraInfo.moneyFromRecall and clears
// hasTransaction when the contact's numberOfVisit reads as exactly 1.
Status update_visit_stats_on_status_change(DbConn& conn, std::int64_t old_status, std::int64_t new_status,
                                           const Json& order, std::string_view contact_id, const Json* contact,
                                           const Json* time);

// Counts an order that is new to its customer by its status (1, 2, 4, or 5
// with a visit, netAmount spent, hasTransaction and lastVisited), then
// remembers its shipping address; gives that step's result.
Status add_new_order_visit_stats(DbConn& conn, const Json& order, std::string_view contact_id, const Json& contact,
                                 const Json* time);

// The exact inverse of add_new_order_visit_stats's counters, for an order
// that an edit takes away from its customer: its status counter goes down
// and, for a completed order, the visit and received counters and
// netAmount - extraInfo.moneyFromRecall of spendMoney; hasTransaction is
// cleared as a cancellation of a completed order would. Never counts a
// cancellation, and never touches lastVisited or addresses.
Status remove_order_visit_stats(DbConn& conn, const Json& order, std::string_view contact_id, const Json* contact);

}  // namespace mirel
