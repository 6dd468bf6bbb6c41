#pragma once
// Sales-commission schemes (Shops.productRoses), and the rules of the named
// lists kept in the Shops row that price lists share: labels, the duplicate
// rule, the 200-entry cap, finding entries by id.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// Most entries a list of the Shops row takes.
inline constexpr std::size_t kShopListCap = 200;

// TOO_MANY_CLASSIFIES with "Tối đa 200 mục".
ApiError too_many_classifies_error();

// The body's `label`: a text of at most 100 characters (code points), sent
// as is (not trimmed, may be empty); anything else gives "validate".
Result<std::string> read_entry_label(const Json& body);

// True when an entry's text `label` equals `label` after full Unicode
// lower-casing of both (nothing trimmed, no normalisation).
bool has_label_ignoring_case(const Json& list, std::string_view label);

// Index of the first object entry whose `key` (null when missing) is loosely
// equal to `id` (json_values_loosely_equal).
std::optional<std::size_t> find_entry_by_id(const Json& list, const Json& id, std::string_view key = "id");

// The list under `key` of a Shops row; empty when missing or not a list.
Json shop_list_or_empty(const Json& shop, std::string_view key);

// POST /shop/addProductRose, PUT /shop/updateProductRose,
// DELETE /shop/removeProductRose; each answers the whole list.
Result<Json> add_product_rose(AppState& state, const Session& session, const Json& body);
Result<Json> update_product_rose(AppState& state, const Session& session, const Json& body);
Result<Json> remove_product_rose(AppState& state, const Session& session, const Json& body);

Response add_product_rose_handler(const AppStatePtr& state, Request& req);
Response update_product_rose_handler(const AppStatePtr& state, Request& req);
Response remove_product_rose_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
