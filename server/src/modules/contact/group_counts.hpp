#pragma once
// GET /contact/countByGroup: how many of the shop's active customers fall
// into each contact group, under the search text and filter object of the
// contact list, and how many in all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {

// The query of a count: `textSearch` (none when absent or empty, else in its
// phone-normalised form) and the filter object (parse_contact_filter of
// `filter`). Other parameters are ignored and nothing is refused.
struct ContactGroupCountQuery {
  std::optional<std::string> search;
  Json filter;
};
Result<ContactGroupCountQuery> read_contact_group_count_query(const QueryParams& query);

// One row of the grouped count: the group id (none for a NULL groupId).
struct ContactGroupCount {
  std::optional<std::int64_t> group_id = {};
  std::int64_t count = 0;
};

// SELECT "groupId", COUNT("contactId") ... GROUP BY "groupId" over the
// list: the rows in the order the statement gives them.
Result<std::vector<ContactGroupCount>> count_contacts_by_group(DbConn& conn, const SqlConditionList& list);

// {"info": {...}}: one member per group in row order (the id in decimal
// digits, "null" for a NULL groupId) with its count, then "0" with the sum of
// all counts (a group 0 keeps its place and holds the sum). A search of two
// or more words that counts nobody is counted again as the phrase. Runs under
// the caller's database lock; only the database error fails it.
Result<Json> contact_counts_by_group(DbConn& conn, const Session& session, const ContactGroupCountQuery& query);

}  // namespace mirel
