#pragma once
// Named price lists (Shops.priceLists) and every product's data for one list.
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The id of a list added now: whole seconds since the epoch, or, when that
// id is already taken, the highest id of the list + 1.
std::int64_t next_price_list_id(const Json& list, std::int64_t now_ms);

// The text of a signed 64-bit decimal integer ("+5", "-12", "7"), or none.
std::optional<std::int64_t> parse_signed_integer_text(std::string_view text);

// Removes `key` from an object the way the stored data expects: the last
// key takes the removed key's place; the others keep their order.
void swap_remove_key(Json& object, const std::string& key);

Result<Json> add_price_list(AppState& state, const Session& session, const Json& body);
Result<Json> update_price_list(AppState& state, const Session& session, const Json& body);
// Removes the list and takes its id out of every product of the shop, in one
// transaction.
Result<Json> remove_price_list(AppState& state, const Session& session, const Json& body);
// {"data": {productId: the product's data for the list, or []}} over the
// shop's active products that name the list.
Result<Json> data_price_list(AppState& state, const Session& session, std::int64_t id);

Response add_price_list_handler(const AppStatePtr& state, Request& req);
Response update_price_list_handler(const AppStatePtr& state, Request& req);
Response remove_price_list_handler(const AppStatePtr& state, Request& req);
Response data_price_list_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
