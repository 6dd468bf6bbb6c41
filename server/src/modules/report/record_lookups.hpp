#pragma once
// The records beside grouped report rows, within the report module: a text
// narrowing value of a report's filter, the shop's employees and contacts
// named by the rows, the loaded records lined up with the rows' ids, a row's
// number as JSON, and the product that stands for each product group.
//
// The loaders run under the caller's database lock, without a transaction,
// read only the ids of one page, and give database errors unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/report/query_kit.hpp"
#include "store/db.hpp"

namespace mirel {

// The filter's value under `key` as text: a non-empty string itself, a
// number its JSON text ("12", "1.5"); none for anything else, and when the
// filter is no object.
std::optional<std::string> filter_text_value(const Json& filter, std::string_view key);

// {userId, nameUserInShop, phone} of the shop's employees among the non-null
// ids, in the store's order; the owner's row ("Chủ Shop") last when the
// owner's id is asked for and no employee row has it. No id: no query.
Result<std::vector<Json>> load_employee_names(DbConn& conn, const Session& session, const std::vector<Json>& ids);
// {contactId, fullName, phone} of the shop's contacts among the non-null ids.
// No id: no query.
Result<std::vector<Json>> load_contact_names(DbConn& conn, std::string_view shop_id, const std::vector<Json>& ids);

// For each id in order, a copy of the record whose text under `key` equals
// it (the later of two alike), or null (also for an id that is no text).
Json rows_in_id_order(const std::vector<Json>& records, std::string_view key, const std::vector<Json>& ids);

// The row's value under `key` as a JSON number (a text trimmed and read as
// a decimal, true 1; anything unreadable, missing or not finite 0); a whole
// value below 9e15 an integer.
Json numeric_field_value(const Json& row, std::string_view key);

// Sets each group row's productId to the product of the newest line
// (createdAt, nulls last; among equal times the first the scan reads) of
// `lines_table` t (a fixed name) that meets `where` and whose
// COALESCE(p."groupId", t."productId") is the row's groupId; null when none
// (a null groupId matches nothing). One query for all the rows, none when
// no row has a groupId; a database error leaves the rows' productId null.
Status set_group_representative_product(DbConn& conn, std::vector<Json>& rows, const WhereBuilder& where,
                                        std::string_view lines_table);

}  // namespace mirel
