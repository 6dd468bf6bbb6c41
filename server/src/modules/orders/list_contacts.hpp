#pragma once
// The customers of a page of order rows, which every order list shows
// beside its rows.
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Sets `Contact` on every row: the Contacts row of the row's text
// `contactId` (no shop or active condition) with `columns` in their order,
// or null. One query for all rows; `contactId` is read even when `columns`
// lacks it and is then left out of each contact. On error the rows are
// unchanged. Reads only, under the caller's lock.
Status attach_contacts_to_rows(DbConn& conn, std::vector<Json>& rows, std::span<const FieldName> columns);

}  // namespace mirel
