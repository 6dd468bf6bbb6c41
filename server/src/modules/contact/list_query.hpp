#pragma once
// The main contact list: one query behind a page of 20 with its count, the
// first n ids of the list (a client reconciling the list it holds) and the
// rows of named contacts. Conditions, in this order: shop and active, the
// group, the screen's filter, the text search, the role. Order: the search's
// relevance, else the chosen column, then the newest change and the id.
// Unfiltered and in the default order, the walk-in customer (the contact
// whose id is the shop's) heads the first page, and later pages are shifted
// by one so that no contact is skipped or shown twice.
//
// Runs under the caller's database lock; reads only, so no transaction.
// Gives the database error of any statement unchanged, and nothing else.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/field_rules.hpp"
#include "store/db.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {

inline constexpr std::int64_t kContactPageSize = 20;
// The columns a list may be sorted by ("debt": the size of either debt) and
// the two directions a request may name.
inline constexpr std::string_view kContactSortColumns[] = {
    "updatedAt", "lastVisited", "numberOfVisit", "spendMoney", "lastTimeSupply",
    "noSupply",  "supplyMoney", "debt",          "rewardPoint"};
inline constexpr std::string_view kContactSortTypes[] = {"ASC", "DESC"};

// One list request, read from a query string or a reconcile body.
struct ContactListQuery {
  std::optional<std::string> search;     // after normalize_phone_search_text; none when empty
  std::optional<std::string> sort_by;    // a non-empty text
  std::optional<std::string> sort_type;  // a non-empty text
  Json filter;                           // the screen's filter object
  std::int64_t page_index = 0;           // zero-based
  std::int64_t group = 0;                // 0: every group
  bool suppliers_only = false;
  bool all_roles = false;                // customers and suppliers alike
};

// What the caller wants back: a page of 20, the first n contacts' ids, or
// the rows of the named contacts among the list's matches.
struct ContactPageMode {};
struct ContactLoadedCount {
  std::int64_t n = 0;
};
struct ContactIdentities {
  std::vector<std::string> ids;
};
using ContactListMode = std::variant<ContactPageMode, ContactLoadedCount, ContactIdentities>;

// The count (an integer, or null where the mode or page skips it) and the
// rows with the caller's columns.
struct ContactListResult {
  Json count;
  std::vector<Json> rows;
};

// The rules of a reconcile body: textSearch (text up to 250, null passes),
// requireProvider and needAll (required flags), groupId (number, null
// passes), sortBy and sortType (one of their texts, null passes), filter (a
// required object), then, for the items body, identities (1 to 500 ids),
// else loadedCount (a whole count up to 10000).
std::span<const FieldRule> contact_reconcile_query_rules(bool items);
// The list request of a checked reconcile body (page 0): flags by
// truthiness, groupId cut to a whole number (0 for suppliers or all roles),
// the body's filter object or the default filter.
ContactListQuery contact_list_query_from_body(const Json& body);

// "DESC" when the text is "desc" in any letter case, else "ASC".
bool is_descending_sort(std::string_view sort_type);
// `ABS("debtFromSeller" - "debtFromBuyer")` with the direction and its nulls
// placement: the size of a debt, whichever side owes.
SortTerm contact_debt_sort_term(bool descending);

// The list in the mode; see the file comment.
Result<ContactListResult> query_contact_list(DbConn& conn, std::string_view shop_id, const ContactListQuery& query,
                                             const std::vector<FieldName>& columns, const ContactListMode& mode);

// The contact's row with the columns (whatever its shop or state), or null.
Result<Json> load_contact_by_id(DbConn& conn, std::string_view contact_id, const std::vector<FieldName>& columns);

// A page of a list whose first page the walk-in customer heads: the list
// without the walk-in customer, in the terms' order, 19 rows after the
// walk-in customer's row (null when the shop has none) on page 0, and 20
// rows from offset 20p - 1 on page p (a huge page is empty).
Result<std::vector<Json>> walk_in_first_page(DbConn& conn, std::string_view shop_id, const SqlConditionList& list,
                                             const std::vector<SortTerm>& terms, std::int64_t page_index,
                                             const std::vector<FieldName>& columns);

}  // namespace mirel
