#pragma once
// The pieces every contact list is built from, over the shared list-query
// core (store/sql_conditions.hpp): the shop's base conditions, the request
// check of a list's query string, the page index, the filter object of the
// contact screens, the phone and text search, and the three statements of a
// list: a page of ids in order, the rows of those ids, and the count.
//
// A route starts with contact_base_conditions, adds its own fixed entries,
// then apply_contact_filter_conditions, then the text search, then counts or
// pages. The list renders in insertion order, so that order fixes the order
// of the fragments and of their bound values.
//
// The builders cannot fail. The statements run on the caller's connection
// under the database lock the caller holds (no transaction is needed: they
// only read) and give the database error unchanged.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/field_rules.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {

// ---- the condition list ----

// A new list: `"shopId" = ?` (the shop id, TEXT) under "shopId", then
// `"active" = 1` under "active".
SqlConditionList contact_base_conditions(std::string_view shop_id);
// The fragments in parentheses joined by " AND ", values in entry order; an
// empty list renders "1" (every row).
SqlText render_contact_where(const SqlConditionList& list);
// `"column" ASC NULLS LAST`, or `"column" DESC NULLS FIRST` when `descending`.
SortTerm contact_column_term(std::string_view column, bool descending);

// ---- the request ----

// The query parameters as an object of texts (a repeated name: its first
// value), cut down to the names a rule holds and checked against the rules:
// the object, or "validate" for the first rule it breaks.
Result<Json> query_to_checked_object(const QueryParams& query, std::span<const FieldRule> rules);
// The zero-based index of the request's `page` (counted from 1): `page` read
// as read_json_f64 (missing 0); 0 gives 0, any other value is cut toward
// zero (saturating, NaN 0) less 1, never below the 64-bit minimum. So a
// missing page, 0 and 1 give 0, 3 gives 2, 0.5 gives -1. Offsets come from
// saturating_page_offset, which takes a negative index as the first page.
std::int64_t contact_page_index(const Json& request);

// {"labels": [], "setLabel": null, "setReward": null, "priceListIds": []}:
// adds no condition.
Json default_contact_filter();
// The `filter` parameter's JSON object; the default filter when it is
// missing, empty, not JSON or no object.
Json parse_contact_filter(const std::string* text);
// True for the filter of the unfiltered list: setReward and setLabel missing
// or null, and neither labels nor priceListIds a non-empty list (setLabel
// true adds no condition, yet is a filter the screen chose).
bool is_default_contact_filter(const Json& filter);
// In this order: priceListIds (a non-empty list: `"priceListId" IN (...)`,
// each element as read_json_f64, REAL) under "priceListId"; setReward
// (present and not null: `"disablePoint" = ?`, 0 when truthy, else 1) under
// "disablePoint"; setLabel false or 0 (contacts without labels) under
// "labelIds"; labels (a non-empty list: a label side-table EXISTS, each
// element as text) under "labelIds", so it replaces the no-label entry in
// its place.
void apply_contact_filter_conditions(SqlConditionList& list, const Json& filter);

// ---- search ----

// A Vietnamese phone number in any usual form ("+84 912 345 678",
// "0084912345678", "84912345678", "(091) 234-5678") as its ten national
// digits "0912345678"; any other text unchanged (untrimmed), none for none.
std::optional<std::string> normalize_phone_search_text(std::optional<std::string> text);

// What the text search added: the lowered search text and its tokens.
struct ContactTextSearch {
  std::string lowered;
  std::vector<std::string> tokens;
};

// Adds the search condition for a search text. L is the text lower-cased and
// trimmed; the tokens are search_tokens of its search form. With fewer than
// two tokens: `instr("textSearch", ?) > 0` with L under "textSearch" when the
// search form of L is L itself; otherwise (an accented name) the ids of the
// shop's active contacts whose lower-cased fullName holds L, read now, as
// `"contactId" IN (SELECT value FROM json_each(?))` under "fullName". With
// two or more: every token as a whole word, or L anywhere, under "and".
// Gives L and the tokens, or the name scan's database error.
Result<ContactTextSearch> add_contact_text_search_condition(DbConn& conn, std::string_view shop_id,
                                                            SqlConditionList& list, std::string_view text);
// `instr(' ' || COALESCE("textSearch", '') || ' ', ?) > 0` per token, joined
// by " AND ", each bound to the token with a space on either side.
SqlText word_match_conditions(const std::vector<std::string>& tokens);
// A multi-word search relaxed to its phrase: the "and" entry goes, and
// `instr("textSearch", ?) > 0` with the tokens joined by single spaces is
// put under "textSearch".
void relax_contact_word_search(SqlConditionList& list, const std::vector<std::string>& tokens);

// ---- statements ----

// SELECT "contactId" FROM "Contacts" WHERE <list> [ORDER BY <terms>]
// [LIMIT/OFFSET] (an offset below 0 counts as 0), the list's values first:
// the ids in row order.
Result<std::vector<std::string>> select_contact_id_page(DbConn& conn, const SqlConditionList& list,
                                                        const std::vector<SortTerm>& terms,
                                                        std::optional<std::int64_t> limit,
                                                        std::optional<std::int64_t> offset);
// The contacts of the ids with the columns, in the order of the ids (an id
// without a row is skipped, a repeated id gives one row); contactId is left
// out when the columns do not name it. No ids, no statement.
Result<std::vector<Json>> load_contacts_in_order(DbConn& conn, const std::vector<std::string>& ids,
                                                 const std::vector<FieldName>& columns);
// SELECT COUNT(*) FROM "Contacts" WHERE <list>.
Result<std::int64_t> count_contacts_where(DbConn& conn, const SqlConditionList& list);

}  // namespace mirel
