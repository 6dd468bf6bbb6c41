#pragma once
// The eleven classify lists of the Shops row (money sources, income and fee
// categories, stock-movement reasons, product categories, labels, contact
// groups) and the extra income and fee category ids.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::array<std::string_view, 11> kClassifyListNames = {
    "typesOfMoney",  "incomeClassifies", "feeClassifies", "importClassifies", "exportClassifies", "productCategories",
    "productLabels", "contactLabels",    "orderLabels",   "importLabels",     "groupContacts"};
// A list holds at most this many entries; creating beyond it is refused.
inline constexpr std::size_t kMaxClassifies = 200;

// True for one of the eleven list names (exact).
bool is_classify_list_name(std::string_view name);
// True when an entry whose label is a text equals `label` under full
// Unicode lower-casing (no trimming).
bool list_has_label_ignoring_case(const Json& list, std::string_view label);

// A contact group id: uniform over 2..1,000,000,001 from the thread's
// generator.
std::int64_t random_group_contact_id();
// A contact group id that no entry of `list` has yet: `draw` is asked again
// while its id is taken.
std::int64_t draw_unused_group_contact_id(const Json& list, const std::function<std::int64_t()>& draw);

// The event raised when an entry of the list is removed, if any.
std::optional<std::string_view> classify_removal_event(std::string_view list_name);

// POST /shop/classifies/create: {"mapSourceMoney" (money sources only), "classifies"}.
Result<Json> create_shop_classify(AppState& state, const Session& session, const Json& body);
// PUT /shop/classifies/update: {"mapSourceMoney" (when a money source matched), "classifies"}.
Result<Json> update_shop_classify(AppState& state, const Session& session, const Json& body);
// DELETE /shop/classifies/delete: {"classifies"}. Removing a product
// category, a product label, a contact label or a contact group raises its
// event through `raise` (emit_event unless given), inside the transaction.
using RaiseEvent = std::function<void(DbConn&, const Session&, std::string_view event, const Json& payload)>;
Result<Json> delete_shop_classify(AppState& state, const Session& session, const Json& body);
Result<Json> delete_shop_classify(AppState& state, const Session& session, const Json& body, const RaiseEvent& raise);
// PUT /shop/updateExtraClassifiesIncomeFee: {}.
Result<Json> update_extra_classifies_income_fee(AppState& state, const Session& session, const Json& body);

Response create_shop_classify_handler(const AppStatePtr& state, Request& req);
Response update_shop_classify_handler(const AppStatePtr& state, Request& req);
Response delete_shop_classify_handler(const AppStatePtr& state, Request& req);
Response update_extra_classifies_income_fee_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
