#pragma once
// Reordering of the label and group lists of the Shops row. Each operation
// runs under the caller's database lock and transaction and answers {}.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's `sortedIds` array: texts, or with `numeric` number-like values
// (numbers, or texts that read as finite numbers), at most
// kMaxShopListEntries of them; else "validate".
Result<Json> read_sorted_ids(const Json& body, bool numeric);

// Entries named by `sorted_ids` first, in that order (an id repeated counts at
// its first place); the others after them in their previous order.
Json sort_entries_by_ids(const Json& list, const Json& sorted_ids);

// Stores the list under `list_key` of the shop's row in the order of
// `sorted_ids`. Adds, removes and changes no entry.
Result<Json> reorder_shop_list(DbConn& conn, std::string_view shop_id, std::string_view list_key,
                               const Json& sorted_ids);

// PUT /shop/updatePositionOfLabels {nameLabel: "productLabels" or
// "productCategories", sortedIds}.
Result<Json> update_position_of_labels(DbConn& conn, const Session& session, const Json& body);
// PUT /shop/updateOrderGroupContacts {sortedIds: number-like ids}.
Result<Json> update_order_group_contacts(DbConn& conn, const Session& session, const Json& body);
// PUT /shop/updateOrderProductCategories {sortedIds: texts}.
Result<Json> update_order_product_categories(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
