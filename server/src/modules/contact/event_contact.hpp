#pragma once
// The contact an event is about: found by id among all contacts (any shop,
// active or not), or, when the id names none, the customer record that the
// payload carries. The listener steps share these lookups.
//
// Run under the raising handler's lock, inside the bus's savepoint. An id is
// usable only as a non-empty text (nonempty_text_member).
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The stored contact of `id` (find_contact_by_id_only) when there is an id
// and a row; otherwise a copy of `fallback` when it is an object holding a
// contactId key (of any value); otherwise none. Store errors pass on.
Result<std::optional<Json>> find_contact_or_fallback(DbConn& conn, const std::optional<std::string>& id,
                                                     const Json* fallback);

// The customer of a payload: the id is the contactId of the payload's
// `customer` object, else that of the entry under `order_key` ("order" or
// "returnOrder"), each only when a non-empty text; the fallback is the
// payload's `customer`.
Result<std::optional<Json>> find_payload_customer_contact(DbConn& conn, const Json& payload,
                                                          std::string_view order_key);

}  // namespace mirel
