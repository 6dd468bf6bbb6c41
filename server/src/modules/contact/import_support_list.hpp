#pragma once
// GET /contact/listSupportImport: the name and phone of every active contact
// of the shop, for the screens that prepare a contact import.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {"contacts": [{fullName, phone}, ...]}: every active contact of the
// session's shop, customers and suppliers alike, in the database's order,
// without paging. Reads the two columns only. Runs under the caller's
// database lock; only the database error fails it.
Result<Json> list_contacts_for_import_support(DbConn& conn, const Session& session);

}  // namespace mirel
