#pragma once
// Links from a product row to other products: the toppings offered with it,
// and the ingredients (kind 2) or combo parts (kind 4) it is made of, whose
// costs make its cost price.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Checks the row's ingredient list against its quantities and the live
// products of the shop, drops quantities of products the row does not list
// (in place), and gives the cost of the parts. EMPTY_INGREDIENTS_OF_COMPLEX,
// EMPTY_INGREDIENTS_OF_COMBO, INVALID_DATA or INVALID_INGREDIENTS otherwise.
Result<double> check_ingredients_and_cost(DbConn& conn, std::string_view shop_id,
                                          const std::optional<std::string>& own_product_id, Json& row);
// Every topping a live topping product of the shop, listed once and not the
// product itself: else INVALID_TOPPINGS.
Status check_topping_ids(DbConn& conn, std::string_view shop_id, const std::optional<std::string>& own_product_id,
                         const Json* topping_ids);

}  // namespace mirel
