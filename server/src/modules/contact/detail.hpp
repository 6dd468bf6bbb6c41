#pragma once
// GET /contact/{id}: one active contact of the shop with its 48 detail
// fields.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The path id must be a UUID text ("validate"); no database work.
Result<std::string> check_contact_id(const std::string& id);

// {customer: the 35 columns every contact screen reads, then the detail's
// own}; NOT_EXIST_CUSTOMER for no active contact of the shop. Reads only.
Result<Json> contact_detail(DbConn& conn, const Session& session, const std::string& contact_id);

}  // namespace mirel
