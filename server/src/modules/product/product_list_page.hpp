#pragma once
// The product management list: one page of pairs of product group and unit.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/listProduct?page=&sortBy=&sortType=&categoryId=&textSearch=:
// {products: one entry per (groupId, unitId) pair of the page, 20 pairs a
// page (`page` from 1; missing, unreadable or below 1 the first; a huge one
// an empty page)}. The shop's active products that are neither toppings nor
// ingredients, narrowed by the category and by textSearch (matched as it
// arrives), are grouped by pair; `sortBy` names both the order (min, max or
// sum over a pair's rows) and a tab that may narrow the list (toppings
// instead of the rest, a product type, stock state, promotion, ...); any
// other sortBy adds nothing and leaves the pairs in the database's order.
// An entry is one row of its pair (the 58 list columns) with
// `arrayInfoClassifies`: every active row of the pair when the row has more
// than one classify, else []. Refuses nothing of its own; reads only, under
// the caller's lock, and passes a store error on.
Result<Json> serve_product_list(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
