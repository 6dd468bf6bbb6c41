#pragma once
// The contact of a book entry, as the money books find it: by id in any shop
// (book rows and payloads carry the id, not the shop), or from the payload.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The Contacts row whose contactId equals the value (no shop filter), or
// none; a value that is not a string gives none without a query. Store
// errors are passed on.
Result<std::optional<Json>> find_contact_by_id_any_shop(DbConn& conn, const Json& contact_id);

// The contact a step works for: a copy of `given` when it is an object (the
// payload's customer), else the row of find_contact_by_id_any_shop for
// `contact_id`, else null.
Result<Json> contact_or_lookup(DbConn& conn, const Json& given, const Json& contact_id);

// The name shown in notes: the fullName of the payload's Contact object when
// present and not null; else the fallback object's fullName when present and
// not null; else the fullName of the contact named by the payload's
// contactId; else null. Store errors are passed on.
Result<Json> payload_contact_name(DbConn& conn, const Json& payload, const Json& fallback);

// Stamps a new pay-book or goods-debt entry with its shop, its employee, its
// search text (the contact's fullName and phone, the entry's note and amount)
// and copies of the contact's fullName and phone (contactName,
// contactPhone; null when the contact is no object or lacks them).
void stamp_entry_party(Json& entry, const Json& contact, std::string_view shop_id, std::string_view employee_id);

}  // namespace mirel
