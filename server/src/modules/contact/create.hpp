#pragma once
// Creating a contact: POST /contact/create, and the Excel importer's road to
// the same rules.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The contacts a refused new contact clashes with: EXIST_MEMBER with the one
// contact holding a phone of the request (all fields), or
// EXIST_CUSTOMER_SAME_NAME with every phone-less contact of the same name
// (the 35 columns of contact_columns_plus).
struct ContactClash {
  std::string code;
  Json rows = Json::array();
};

// The body check, before any database work: the 18 create rules ("validate"),
// then the birthdays (normalize_birthdays). Gives the checked body.
Result<Json> check_create_contact_body(Json& body);

// Creates the contact of a checked body in the shop: the duplicate checks
// (phones, or for a contact without phones the name), a unique code, the
// trimmed name with its length, the search text, the opening debt
// (oldDebtAmount above 0 with oldDebtType 1 or -1); raises Create_Customer.
// Gives {customer: the row as inserted}. A clash is refused with its code;
// the clashing rows go to `clash` when given. Runs under the caller's lock
// and transaction, which the caller rolls back on any error.
Result<Json> create_contact(DbConn& conn, const Session& session, const Json& body, ContactClash* clash = nullptr);

}  // namespace mirel
