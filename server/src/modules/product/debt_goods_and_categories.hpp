#pragma once
// The products on which goods are owed, and the number of products in each
// category. Both read only, under the database lock their caller holds, and
// pass a store error on.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/debtGoods?page=&requireCount=&textSearch=&sortBy=&sortType=:
// {products, countTotal}: 20 a page of the shop's active products whose
// debtGoodsFromSeller or debtGoodsFromBuyer is above 0, with the 66 detail
// columns; textSearch is sought in the stored search text as it came (no
// folding). With both sortBy and sortType: by that column (sortType "desc"
// in any case descending, else ascending), then updatedAt and productId
// newest first; otherwise by productId descending. countTotal counts every
// match, or is null on a page other than the first when requireCount is
// exactly "no". Refuses, before any query, "validate" when sortBy and
// sortType are both given and sortBy names neither debt column.
Result<Json> serve_debt_goods_products(DbConn& conn, const Session& session, const QueryParams& query);

// GET /product/mapCountProductCategories: {mapCountProductCategoriesByClassify:
// category id -> the number of the shop's active products (toppings and
// ingredients left out) that carry it, the rows of one group and unit
// counted once by their first row; ids in the order first met, then "0"
// with the number of products counted}.
Result<Json> serve_category_product_counts(DbConn& conn, const Session& session);

}  // namespace mirel
