#pragma once
// The fields of a product's row that records of other modules keep there:
// the goods-debt totals of the money books, the price lists of the shop's
// lists, and the recall product the sample catalogue links. Each is one
// UPDATE of the row of that productId (no shop condition), updatedAt
// stamped; an id of no row changes nothing and is no error. Each runs on the
// caller's connection, under its lock and inside its transaction, and gives
// the store's error unchanged.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Sets debtGoodsFromSeller and debtGoodsFromBuyer, the product's goods owed
// to and by contacts as the latest goods-debt entries total them (money).
Status write_product_goods_debt(DbConn& conn, const Json& product_id, const Json& from_seller, const Json& from_buyer);

// Replaces priceListIds and priceListData as given (the removal of a price
// list takes its id and its entry out of each product naming it).
Status write_product_price_lists(DbConn& conn, const Json& product_id, Json ids, Json data);

// Sets recallId of the product `full_id` to `empty_id`: the empty container
// a full one is exchanged for.
Status link_recall_product(DbConn& conn, std::string_view full_id, std::string_view empty_id);

}  // namespace mirel
