#pragma once
// Sell prices changed on receipt of an import: a line that asks for it
// (allowChangePrice) carries the new retail price (priceAfter) and the new
// data of price lists (listPriceAfter [{id, data}]); list 1 is the wholesale
// list, kept in arrayPriceWholesales, never in priceListIds/priceListData.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Writes price (priceAfter when truthy, else 0), priceListData, priceListIds
// and arrayPriceWholesales to the row of product_id. `product` is the
// receipt's working copy of that row: its three list fields are changed in
// place, so a later line of the same product starts from them. A list given
// data gets it (its id appended to priceListIds when new); a list given no
// data leaves both (the last key of priceListData moves into its place).
// Runs in the caller's transaction; the store's error is returned.
Status apply_received_sell_prices(DbConn& conn, const Json& line, Json& product, std::string_view product_id);

}  // namespace mirel
