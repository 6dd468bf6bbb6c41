#pragma once
// Lookups the cancel checks of an order need: the prepaid course a line of
// the order sold, and the order's live goods debts with their per-product
// totals. Reads only, under the caller's lock; store errors come back
// unchanged.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"
#include "store/db.hpp"

namespace mirel {

// The first CustomerTreatments row of the shop, customer and order with the
// given localComboId (none given matches a null localComboId).
Result<std::optional<Json>> find_order_customer_treatment(DbConn& conn, std::string_view shop_id,
                                                          std::string_view customer_id, std::string_view order_id,
                                                          const std::optional<Json>& local_combo_id);

// The live DebtGoods rows of the given type that the sale caused for the
// contact (referFromName "Sell_Order", aliveStatus 1), in the store's order.
Result<std::vector<Json>> select_order_debt_goods(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                                  std::string_view order_id, std::int64_t type);

// Adds the amount to the product's pair (or appends one); a missing or empty
// product id, and an amount of 0 or NaN, change nothing.
void add_product_amount(KeyedQuantities& totals, const std::optional<std::string>& product_id, double amount);

}  // namespace mirel
