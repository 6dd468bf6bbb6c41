#pragma once
// Reordering of the label and group lists of the Shops row.
#include <string>
#include <string_view>

#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The body's `sortedIds` array: texts, or with `numeric` number-like values
// (numbers, or texts that read as finite numbers); else "validate".
Result<Json> read_sorted_ids(const Json& body, bool numeric);

// Entries named by `sorted_ids` first, in that order (an id repeated counts at
// its first place); the others after them in their previous order.
Json sort_entries_by_ids(const Json& list, const Json& sorted_ids);

// Stores the list under `list_key` of the shop's row in the order of
// `sorted_ids`. Adds, removes and changes no entry.
Result<Json> reorder_shop_list(AppState& state, const std::string& shop_id, std::string_view list_key,
                               const Json& sorted_ids);

// PUT /shop/updatePositionOfLabels, /shop/updateOrderGroupContacts,
// /shop/updateOrderProductCategories.
Response update_position_of_labels_handler(const AppStatePtr& state, Request& req);
Response update_order_group_contacts_handler(const AppStatePtr& state, Request& req);
Response update_order_product_categories_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
