#pragma once
// The eleven classify lists of the Shops row (money sources, income and fee
// categories, stock-movement reasons, product categories, labels, contact
// groups) and the extra income and fee category ids. Each operation takes
// the request body and runs under the caller's database lock and
// transaction.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::array<std::string_view, 11> kClassifyListNames = {
    "typesOfMoney",  "incomeClassifies", "feeClassifies", "importClassifies", "exportClassifies", "productCategories",
    "productLabels", "contactLabels",    "orderLabels",   "importLabels",     "groupContacts"};

// The stored list name equal to `name` (a view of the constant, so that it
// may name a column), or none for any other name.
std::optional<std::string_view> classify_list_name(std::string_view name);

// A contact group id: uniform over 2..1,000,000,001 from the thread's
// generator.
std::int64_t random_group_contact_id();
// A contact group id that no entry of `list` has yet: `draw` is asked again
// while its id is taken.
std::int64_t draw_unused_group_contact_id(const Json& list, const std::function<std::int64_t()>& draw);

// The event raised when an entry of the list is removed, if any.
std::optional<std::string_view> classify_removal_event(std::string_view list_name);

// A name that is not one of the eleven is accepted by every route, and its
// list is empty and never stored.

// POST /shop/classifies/create {label, name, color?, amount?}:
// {"mapSourceMoney" (money sources only), "classifies": the list}.
Result<Json> create_shop_classify(DbConn& conn, const Session& session, const Json& body);
// PUT /shop/classifies/update {id, label, name, color?, amount?}:
// {"mapSourceMoney" (when a money source matched), "classifies"}.
Result<Json> update_shop_classify(DbConn& conn, const Session& session, const Json& body);
// DELETE /shop/classifies/delete {id, name}: {"classifies"}. Removing a
// product category, a product label, a contact label or a contact group
// raises its event through `raise` (emit_event unless given).
using RaiseEvent = std::function<void(DbConn&, const Session&, std::string_view event, const Json& payload)>;
Result<Json> delete_shop_classify(DbConn& conn, const Session& session, const Json& body);
Result<Json> delete_shop_classify(DbConn& conn, const Session& session, const Json& body, const RaiseEvent& raise);
// PUT /shop/updateExtraClassifiesIncomeFee {type: "INCOME" or "FEE",
// activeIds: at most kMaxShopListEntries texts}: {}.
Result<Json> update_extra_classifies_income_fee(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
