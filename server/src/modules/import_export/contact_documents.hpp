#pragma once
// An import order's supplier side when the contact changes: the documents of
// a contact merged into another move to the one that remains, and the
// orders' search texts follow the contact's name and phones. Each runs on
// the caller's connection, under its lock and inside its transaction (the
// sell-order listener's, inside the bus's savepoint); the first store
// failure is returned at once and rows already written stay until the
// caller rolls back.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Sets contactId to `to_contact` on every ImportOrders row of the shop whose
// contactId is `from_contact`; the second, the same for its ImportLines rows
// (a merge moves the orders first and the lines last).
Status move_import_orders_to_contact(DbConn& conn, std::string_view from_contact, std::string_view to_contact,
                                     std::string_view shop_id);
Status move_import_lines_to_contact(DbConn& conn, std::string_view from_contact, std::string_view to_contact,
                                    std::string_view shop_id);

// Rewrites textSearch of every ImportOrders row of the shop whose contactId
// is `contact_id`: its warehouse code, invoice code and note, then the
// contact record's phone, extra phones (texts) and full name.
Status refresh_import_order_search_texts(DbConn& conn, std::string_view contact_id, std::string_view shop_id,
                                         const Json& contact);

}  // namespace mirel
