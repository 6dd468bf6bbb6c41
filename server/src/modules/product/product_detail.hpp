#pragma once
// The detail screen of one product: its row with the 66 product-list
// columns and feedbackImages, and beside it what the screen shows the
// product in: its ingredients and toppings, the other variants and units of
// its group, the products that take it as a topping, the stock a combo can
// still be made from, and the money and quantities of its completed sales
// and rentals. Reads only, under the lock the caller holds; a store error is
// passed on unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/{productId}: {product: the shop's active row with that id},
// NOT_EXIST_PRODUCT when there is none (missing, inactive, another shop's).
// To the row, in this order:
// - mapInfoInTop (build_map_info_in_top of its ingredients and toppings);
// - when its classifies or its units list two or more entries:
//   mapClassifyToProductIds (classifyId as text -> productId, over the
//   group's active rows in the product's unit, compared as numbers; a later
//   row of one classify wins) and arrayUnix (productId, classifyId, unit,
//   ratioToBaseUnit, properties, unitBase and units of every active row of
//   the group, by orderInGroup);
// - for a topping, linkProducts: the shop's active products that list it,
//   one entry per group and unit (group_unit_key) in the order first met,
//   each the first such row with `arrayInfoClassifies` holding all of them;
// - for a combo (type 4), noInventory replaced in place by the stock its
//   ingredients allow (see the combo rule in the .cpp);
// - when it sells directly or is a topping, moneySold: the net amount of
//   its completed sale lines;
// - when it is rentable and has no reduced value, quantityRent and
//   moneyRent of its completed rent lines.
Result<Json> serve_product_detail(DbConn& conn, const Session& session, const std::string& product_id);

// The sums of netAmount and quantity of the shop's SellLines of the product
// with that kindOfOrder (1 sale, 3 rent) whose orderStatus is 5 (completed);
// both 0 when there is none. One cached statement on the (shopId, productId)
// index.
struct CompletedLineSums {
  double net_amount = 0;
  double quantity = 0;
};
Result<CompletedLineSums> sum_completed_lines_of_product(DbConn& conn, std::string_view shop_id,
                                                         std::string_view product_id, std::int64_t kind_of_order);

}  // namespace mirel
