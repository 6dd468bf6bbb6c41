#pragma once
// The search texts of a contact's orders, rebuilt after the contact's name or
// phones changed or its documents moved to it by a merge. Runs on the
// caller's connection, inside its transaction and under its lock (for the
// listener: inside the bus's savepoint).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Rewrites textSearch of every ImportOrders and SellOrders row whose contactId
// is `contact_id` and whose shopId is the contact record's shopId (the empty
// text when it has none); nothing else is written. Import orders: warehouse
// code, invoice code, note, then the contact's phone, extra phones and full
// name. Sell orders: codes and the contact's phone, extra phones and full name
// (never its contactCode), then the device name of a repair, or the order's
// note and its lines' notes for every other kind. The first store failure is
// returned at once; rows already rewritten stay until the caller rolls back.
Status refresh_orders_contact_info(DbConn& conn, std::string_view contact_id, const Json& contact);

}  // namespace mirel
