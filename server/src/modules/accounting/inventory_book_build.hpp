#pragma once
// The inventory book of a quarter: every goods-in and goods-out movement of
// each tax good with its cost and running stock (TaxDetailInventories), and
// one summary per product (TaxSummaryInventories). It is a stored result,
// rebuilt on request from the quarter's stock tax lines and the openings (the
// quarter's open rows, else the previous quarter's closing).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"
#include "base/session.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The running figures of one product in a build.
struct InventoryTotals {
  double openQuantity = 0, openValue = 0;
  double purchaseQuantity = 0, purchaseValue = 0;  // the quarter's purchases, for the average cost
  double importQuantity = 0, importValue = 0;
  double exportQuantity = 0, exportValue = 0;
  double endQuantity = 0, endValue = 0;
};

// shopId = shop AND taxTimeKey = key.
std::vector<StoreFilter> tax_period_filters(std::string_view shop_id, std::string_view tax_time_key);

// The key of the quarter before ("2025-Q1" -> "2024-Q4"), or the key error.
Result<std::string> previous_tax_time_key(std::string_view tax_time_key);

// The book lines of the stock lines (in time order, each with productId,
// referFromId, referFromName, quantity, netAmount, time): purchases enter at
// their own price, customer returns come back and everything else leaves at
// the product's average cost. Updates the import, export and running figures
// of `totals` (every product of the lines must be in it). Each line:
// {productId, type, quantity, priceCost, netAmount, endQuantity, endValue,
// referFromId, referFromName, time}.
std::vector<Json> build_inventory_book_lines(const std::vector<Json>& stock_lines,
                                             std::unordered_map<std::string, InventoryTotals>& totals,
                                             const std::unordered_map<std::string, double>& average_costs);

// Rebuilds the quarter's book inside the caller's transaction.
Status build_tax_inventory(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key);

// The LocalKV keys of the build's time and status.
std::string tax_inventory_built_key(std::string_view shop_id, std::string_view tax_time_key);
std::string tax_inventory_status_key(std::string_view shop_id, std::string_view tax_time_key);

// The build of the route, in the caller's transaction under its lock:
// rebuilds the quarter's book, then stamps the build's time and the status
// "completed". Answers {buildStatus: "completed"}; refuses a key of the wrong
// form (previous_tax_time_key's error) and gives any database error as is.
Result<Json> build_tax_inventory_book(DbConn& conn, const Session& session, const std::string& tax_time_key);
// The mark of a failed build: the status "error", written after the build's
// transaction rolled back (marked_write_route), under the caller's lock.
Status mark_tax_inventory_build_failed(DbConn& conn, const Session& session, const std::string& tax_time_key);
// {needsBuild, buildStatus, lastChangedAt, lastBuiltAt}.
Result<Json> tax_inventory_build_status(DbConn& conn, const Session& session, const std::string& tax_time_key);
// The query's taxTimeKey, "INVALID_DATA" with kChooseTaxPeriodMessage when empty.
Result<std::string> read_required_tax_time_key(const QueryParams& query);

inline constexpr std::string_view kChooseTaxPeriodMessage = "Vui lòng chọn kỳ kế toán";

}  // namespace mirel
