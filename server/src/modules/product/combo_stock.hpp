#pragma once
// The stock a list shows for a combo (a product of type 4 made of other
// products): how many units its ingredients' current stock allows. It is
// computed when a list is answered and never stored.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Sets `noInventory` of every combo row of the list (type read as a number
// and cut toward zero equal to 4) to the units its ingredients allow: the
// smallest stock / need over its `ingredientIds`, starting from 1e10 (so a
// combo without ingredients shows 10000000000). An ingredient that is not
// one of the shop's active products, does not keep stock, or has no positive
// need in `ingredientQuantities` makes the combo 0 and ends its walk. A
// combo that is not active keeps its stored figure. Rows of one product id
// all get the same figure, written by make_json_number (in place, or
// appended when the row lacks the key). At most two reads, whatever the
// number of combos; the caller holds the lock. A store error is passed on
// and the rows may then be half changed.
Status fill_composite_product_stock(DbConn& conn, std::string_view shop_id, std::vector<Json>& rows);

}  // namespace mirel
