#pragma once
// The request of the grouped product list and its sort plan: the accepted
// `sortBy` keys, the reconcile routes' list request read from a JSON body,
// and what a `sortBy` and `sortType` add to the list statement (ORDER BY
// terms, extra group aggregates, and entries computed on each row).
// Nothing here touches the database; the checks run before the lock.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/product/product_list_query.hpp"

namespace mirel {

// What one list request asks for, apart from its page: the list route reads
// it from the query string, the reconcile routes from their body.
struct ProductListRequest {
  std::optional<std::string> sort_by = {};      // accepted by check_product_list_sort_by
  std::optional<std::string> sort_type = {};    // "ASC" or "DESC" when present
  std::optional<std::string> text_search = {};
  Json filter = {};                             // grouped when its `viewGroup` is truthy
  std::optional<std::string> category_id = {};  // never empty
};

// Succeeds for no `sortBy` and for one of the 22 accepted keys compared
// exactly (case and length count); anything else, the empty text included,
// is "validate".
Status check_product_list_sort_by(const std::optional<std::string>& sort_by);
// Succeeds for no `sortType` and for exactly "ASC" or "DESC"; else "validate".
Status check_product_list_sort_type(const std::optional<std::string>& sort_type);

// The list request of a reconcile body, or "validate": the body must be an
// object with `sortBy` and `sortType` texts (both checked as above) and a
// `filter` object, used as sent. `textSearch` and `categoryId` are taken
// when they are texts (a non-empty one for the category) and ignored
// otherwise.
Result<ProductListRequest> read_reconcile_list_request(const Json& body);

// One entry of the group aggregate object: its key and SQL expression.
struct GroupSelectEntry {
  std::string key;
  std::string sql;
};

// An entry the list computes on each returned row from the row's own
// fields (never in SQL).
enum class ComputedEntry { ValueInventory, MoneyInventory };

// What the sort plan adds besides its ORDER BY terms.
struct SortPlan {
  std::vector<GroupSelectEntry> aggregates;  // grouped mode only
  std::vector<ComputedEntry> computed;
};

// Appends the ORDER BY terms of `sortBy` to `terms` (the direction is DESC
// when `sortType` is "desc" in any case, else ASC; terms carry no bound
// values) and gives the sort aggregates and computed entries. A key with no
// order of its own, or no key, adds nothing. Cannot fail.
SortPlan apply_list_sort_plan(bool grouped, const std::optional<std::string>& sort_by,
                              const std::optional<std::string>& sort_type, std::vector<SortTerm>& terms);

// The key of a computed entry and its value for one row (make_json_number of
// the figure): `valueInventory` is the stock rank (a stock-kept row its
// stock + 100000, or 0 at zero stock; otherwise 1 when marked out of stock,
// else 1000), `moneyInventory` the stock times the cost.
std::string_view computed_entry_key(ComputedEntry entry);
Json computed_entry_value(ComputedEntry entry, const Json& row);

}  // namespace mirel
