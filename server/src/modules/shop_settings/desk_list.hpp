#pragma once
// The desk screen's list: every working desk of the shop with today's
// customer and product rows in place of the copies its lines were taken with.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /workingDesk/list: {"workingDesks": every WorkingDesks row of the shop,
// in the store's order}. Each desk's `data.Contact` (when truthy) becomes the
// shop's current Contacts row of its contactId, or null; each object line of
// `data.SellLines` gets in `Product` the shop's active product of its id (the
// repair service for the shop's own id), else the product row of that id
// however inactive, else null. Customers and active products are read in one
// query each for all desks; only a line the batch did not answer reads by
// key. Reads only, under the caller's lock.
Result<Json> list_working_desks(DbConn& conn, const Session& session);

}  // namespace mirel
