#pragma once
// The stock totals of a time range from the stock lines: the stock held at
// its start and at its end (base units and value at average cost, from each
// classify's latest line before the cut-off), the goods in and out during it,
// and the classifies with any line up to its end. The warehouse screen's
// totals route answers them, as does the first page of its product list.
//
// Everything runs under the database lock the route holds, without a
// transaction; the database error comes back unchanged. Nothing is written.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The canonical time text of a parameter read by normalize_time_value as a
// JSON text (epoch milliseconds are no time here). Missing, empty or no
// time: "validate".
Result<std::string> read_time_value_param(const QueryParams& query, const std::string& name);
// productIds as one JSON document: null gives no id, an array its elements
// in order; missing, empty, not JSON or any other value: "validate".
Result<std::vector<Json>> read_product_ids_param(const QueryParams& query);

// The distinct classifyId of the shop's products among `product_ids`, one
// query, null where a product has none.
Result<std::vector<Json>> load_classify_ids_of_products(DbConn& conn, std::string_view shop_id,
                                                        const std::vector<Json>& product_ids);

// {importInventory, importMoney, exportInventory, exportMoney, startInventory,
// startMoney, endInventory, endMoney, totalProducts} over the given
// classifies (none: every classify of the shop). The start stock is read
// from lines created before `start`, the end stock from those up to `end`;
// the movement sums take the lines of both ends included (type 1 in, any
// other type out). Three queries.
Result<Json> build_stock_movement_totals(DbConn& conn, std::string_view shop_id, const std::string& start,
                                         const std::string& end, const std::vector<Json>& classify_ids);

// GET /notify/warehouse/statisticHistory: startTime, endTime, productIds.
struct StockTotalsInput {
  std::string start;
  std::string end;
  std::vector<Json> product_ids;
};
Result<StockTotalsInput> read_stock_totals_query(const QueryParams& query);
// {"statistic": the totals over the classifies of the products (none found,
// or none given: the whole shop)}.
Result<Json> stock_movement_totals(DbConn& conn, const Session& session, const StockTotalsInput& input);

}  // namespace mirel
