#pragma once
// What the contact events move: the shop's customer and supplier counts and
// opening debts (see counters.hpp), and the contacts' birthday rows
// (DayTrackers) that the birthday reminders read. Each takes the event's
// payload.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kCreateCustomer: the contact's roles and opening debt, then one
// DayTrackers row per valid birthday.
Status count_new_customer(DbConn& conn, const Json& payload);
// kUpdateCustomer: roles changed by real booleans of the body, then the
// birthday rows rebuilt when the body's list differs.
Status count_updated_customer(DbConn& conn, const Json& payload);
// kDeleteCustomer: the roles it held, and its birthday rows.
Status count_deleted_customer(DbConn& conn, const Json& payload);
// kImportContacts: noCustomer + numberOfNewContacts.
Status count_imported_contacts(DbConn& conn, const Json& payload);

}  // namespace mirel
