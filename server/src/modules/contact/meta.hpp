#pragma once
// PUT /contact/updateMeta: the same group, note, price list, point switch,
// point balance and labels for many customers at once, chosen by their ids
// or by their group.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

// The body check: contactIds (at most 200 UUIDs), fromGroupId (a number),
// meta (an object; missing: INVALID_DATA "Thiếu meta") holding only the keys
// disablePoint, groupId, textNote, priceListId, labelIds, pointType (-1, 0
// or 1) and pointValue (not below 0); anything else "validate".
Result<Json> check_update_meta_body(Json& body);

// Applies the meta to the active customers of the shop chosen by contactIds,
// or by fromGroupId (0 meaning group 1) when the list is empty; nothing
// when neither chooses. Group, note, price list, the switch and labels
// reach every chosen customer; the balance (pointType with pointValue,
// never below 0 here; 0 when points are switched off) changes only for
// those whose points were on before the request. Gives {}.
Result<Json> update_contact_meta(DbConn& conn, const Session& session, const Json& body);

// The field named exactly "labelIds" of a model's fields, or none.
const Field* find_label_ids_entry(const std::vector<Field>& fields);

}  // namespace mirel
