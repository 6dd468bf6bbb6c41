#pragma once
// When the units of a rentable product are taken: booked and not yet picked
// up, out on rent, or back so recently that they are not ready again. For
// the booking screen, which lays these periods over its calendar.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The product of the path and the query parameters as texts
// (convert_query_to_json): readyForRentAfterDays (whole days a returned unit
// waits, 1 when absent), readyForRentAfterHours (hours; when present it
// replaces the days), orderIdNeedUpdate (a rental being edited, left out;
// empty counts as absent).
struct RentAvailabilityRequest {
  std::string product_id;
  Json query;
};

// Reads only, under the caller's lock. Rentals of the session's shop that
// list the product: booked (2), out on rent (4), and returned (5) at or after
// the cutoff, which is now less the hours, or in days the start of the UTC+7
// day that holds now less the days (a value that does not read, "abc", gives
// no cutoff: no returned rental is listed). Gives {results: [], lines,
// noInventory}: one {quantity, time, appointmentTime} per line of the
// product in those rentals, by time (stable; lines without a time last):
// for a booking its pickup time (else its time, else createdAt) and its
// return appointment; for a rental out the time it went out and its
// appointment, null once overdue (in hours before now, in days on an
// earlier UTC+7 day); for a returned rental the times it went out and came
// back (trackingTime "4" and "5"). noInventory is the product's own plus
// the quantities out on rent now. Gives {} when the product does not exist
// or is not active. Refuses nothing but a database error.
Result<Json> rent_inventory_by_date(DbConn& conn, const Session& session, const RentAvailabilityRequest& request);

}  // namespace mirel
