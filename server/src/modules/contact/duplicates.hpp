#pragma once
// The duplicate checks of create and update: a phone another active contact
// of the shop holds (as its phone or among its extra phones), and a name
// that another contact without any phone already carries.
//
// Every function runs under the caller's database lock.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// True when the body's phone, or one truthy element of its extra phones,
// has a text that is not blank.
bool has_any_phone(const Json& body);

// The first active contact of the shop (all fields) whose phone is `phone`
// or whose extra phones hold it, or none.
Result<std::optional<Json>> find_contact_by_phone(DbConn& conn, std::string_view phone, std::string_view shop_id);

// The active contacts of the shop whose phone is missing or empty (the given
// columns, which must include fullName), whose search text contains the
// search text of `name` and whose full name has the same name key
// (fold_name_key) as `name`, in the order of the shop's rows. Only phone-less
// namesakes clash, so the rows with a phone are never read; whether a row has
// extra phones is the caller's test (is_phoneless_contact).
Result<std::vector<Json>> find_same_name_contacts(DbConn& conn, std::string_view shop_id, std::string_view name,
                                                  std::vector<FieldName> columns);

// True when a row has no phone (missing, null, false, 0 or ""), no extra
// phone and an id other than `contact_id`.
bool any_other_phoneless_contact(const std::vector<Json>& rows, std::string_view contact_id);

// True when a row has neither a truthy phone nor any extra phone.
bool is_phoneless_contact(const Json& row);

}  // namespace mirel
