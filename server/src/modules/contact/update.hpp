#pragma once
// Editing a contact: PUT /contact/update.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body check, before any database work: the 21 update rules
// ("validate"); keys no rule names (counters, debts, points, code, active)
// are dropped. Gives the checked body.
Result<Json> check_update_contact_body(Json& body);

// Writes the checked body's fields to the active contact of the shop named
// by contactId, with the duplicate checks of create, the main phone and
// address taken from the extra ones when missing, and the derived search
// text and name length; raises Update_Customer. The walk-in customer keeps
// its name and phone (a body with nothing else writes nothing). Gives {}.
// Refuses NOT_EXIST_CUSTOMER, the birthday error, EXIST_MEMBER (with the
// phone in the message) and EXIST_CUSTOMER_SAME_NAME. Runs under the
// caller's lock and transaction.
Result<Json> update_contact(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
