#pragma once
// The warehouse screen's product list: one row per classify (its unit-0
// product row) with the stock before a time range, the stock at its end and
// the goods in and out during it, in the product's own unit, sorted by one
// of those four figures; the first page carries the range's stock totals.
//
// The operation runs under the database lock its route holds, without a
// transaction, and gives the payload or the database error unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /notify/warehouse/listProducts: page, startTime, endTime, productIds,
// sortBy (initial_stock, total_import, total_export or final_stock) and
// sortType (ASC or DESC), read in this order; each is required but page.
struct StockProductListInput {
  std::int64_t page_index = 0;
  std::string start;
  std::string end;
  std::vector<Json> product_ids;
  const char* sort_by = nullptr;  // one of the four words, never request text
  const char* sort_type = nullptr;
};
Result<StockProductListInput> read_stock_product_list_query(const QueryParams& query);

// {"products": the page of {productId, initial_stock, final_stock,
// total_import, total_export, then the product's productName, classifyId,
// ratioToBaseUnit, unit, properties}, "countTotal": the statistic's
// totalProducts on the first page (else null), "statistic": the stock
// totals of the same classifies on the first page (else null)}. Products
// without any stock line are not listed. Given products stand for the
// unit-0 rows of their classifies; none given, or none found: every unit-0
// product of the shop.
Result<Json> list_stock_products(DbConn& conn, const Session& session, const StockProductListInput& input);

}  // namespace mirel
