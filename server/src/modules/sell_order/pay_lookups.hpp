#pragma once
// Small lookups of the order-payment code: an import order with everything a
// payment needs, the order's code, its counter debt offset, the totals and
// money types of its payments. Each runs on the caller's locked connection,
// inside its transaction, writes at most the one statement it names and
// returns the store's error unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The ImportOrders row of the shop, with "Contact" (the row of its contactId,
// or null), "ImportLines" (every line of the order, store order) and
// "OrderPays" (select_order_pays) appended; none when there is no such order.
Result<std::optional<Json>> load_import_order_for_payment(DbConn& conn, std::string_view shop_id,
                                                          std::string_view order_id);

// The order's orderCode as text; empty when it has none. (The money books
// keep their own `order_code_text`, which prefers optionOrderCode.)
std::string sell_order_code_text(const Json& order);

// Whether the order carries a counter debt offset that is not cancelled:
// extraInfo.posDebtOffset truthy and, when it is an object, its canceledAt
// not truthy. An extraInfo that is no object gives false.
bool has_active_pos_debt_offset(const Json& order);

// Adds each amount to its column of the SellOrders row of the order id (no
// shop condition; null counts as 0; updatedAt is stamped).
Status increment_sell_order_columns(DbConn& conn, std::string_view order_id,
                                    const std::vector<std::pair<std::string, double>>& amounts);

// The typeOfMoneyId (null when missing) of every payment other than
// `excluded_pay_id` whose amount is above 0, in the given order; a type used
// twice is listed twice. What an order's typeOfMoneyIds becomes when the
// excluded payment is gone.
std::vector<Json> other_pay_money_types(const std::vector<Json>& pays, std::string_view excluded_pay_id);

// The OrderPays rows of the order id in insertion order (no shop condition).
Result<std::vector<Json>> select_order_pays(DbConn& conn, std::string_view order_id);

}  // namespace mirel
