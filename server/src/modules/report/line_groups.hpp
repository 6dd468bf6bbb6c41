#pragma once
// The sale lines of a report grouped in memory, for the reports per product
// or per line employee over long ranges.
//
// A year holds hundreds of thousands of lines over tens of thousands of
// products; grouping them in SQL sorts every line into a temporary B-tree
// first. Here the lines are read once from the covering index and summed
// into a hash table; the groups are then sorted as the SQL statement sorts
// them: by the sort column (ASC NULLS LAST or DESC NULLS FIRST), then by
// "maxCreatedAt" DESC, then in the GROUP BY order (key ascending, null
// first).
//
// The answer must be the one the statements give (a grouped page,
// then the totals over the lines, both reading the (shopId, time) or
// (shopId, changeStatusTime) index), to the last bit of every sum. So the
// lines are summed in that order (the range column, then rowid: a covering
// index gives the range column's order, and each run of equal times is put
// back in rowid order before it is added), and every sum is SQLite's own:
// Kahan-Babuska-Neumaier summation of the REAL products in that order, per
// group (the grouping sorter keeps the order of equal keys) and over all
// lines for the totals. It holds for REAL or null
// amounts, integer or null kinds, text or null keys and creation times, an
// order term that is one of the sums and a range read on its index
// (`SaleQuery::range_column`); any other line or query gives std::nullopt
// and the caller runs the statements.
// Runs under the caller's database lock, without a transaction; database
// errors unchanged.
#include <array>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// The page (and on page 0 the totals) query_line_rows gives, from the lines
// of SellLines t matching `query.where`, or std::nullopt when the lines or
// the query do not qualify (above).
Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums);

// The completed sale lines on the columns the sales per product sum: a
// partial index, which the schema document cannot declare. Its condition is
// written as no other statement states the statuses ("IS TRUE" around the
// list): SQLite reads a partial index only for a statement whose terms match
// its condition, so only the statement above, which names it and states the
// condition from the same text, reads it, and no other statement's plan, nor
// the order it reads lines in (and so its sums), moves to it.
inline constexpr std::string_view kCompletedLinesIndexName =
    "SellLines_completed_shopId_time_orderStatus_kindOfOrder_productId_quantity_netAmount_moneyProfit_createdAt";

// The index's condition over the lines under `prefix` ("t." in the
// statement, "" in the index): ({prefix}"orderStatus" IN (5, 7)) IS TRUE.
std::string completed_lines_condition(std::string_view prefix);

// Creates the index when it is missing; run by the schema sync.
Status sync_completed_lines_index(DbConn& conn);

inline constexpr std::string_view kCompletedLinesObjects[] = {kCompletedLinesIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kCompletedLinesIndex{"completed lines index", DerivedStage::AfterTables,
                                                       sync_completed_lines_index, kCompletedLinesObjects,
                                                       kCompletedLinesObjects};

// The lines per product group (COALESCE(p."groupId", t."productId")) or per
// category (p."categoryId") of the shop's products, read in the same order
// and summed the same way, the catalogue read once: the page of the
// statements (the lines LEFT JOIN Products p, grouped, sorted by `sort_by`
// ("totalQuantity", "totalNetAmount" or "totalMoneyProfit") NULLS LAST, a
// product group then by its newest line; a product group's row ends with
// the product of its newest line, the first met of equal creation times),
// and on page 0 the totals {totalQuantity, totalNetAmount, totalMoneyProfit
// (raw: null over no line), totalGroupBy (COUNT(DISTINCT) of the key, the
// categories' null counted as "__null__")}. std::nullopt when a line, a
// product's group or category (no text or null) or the query does not
// qualify.
enum class ProductKey { Group, Category };
inline constexpr std::string_view kNullCategoryKey = "__null__";
Result<std::optional<ReportPage>> group_product_lines_in_memory(DbConn& conn, const std::string& shop_id,
                                                                 const SaleQuery& query, ProductKey by,
                                                                 std::string_view sort_by, bool ascending);

// One product's line sums as the statement grouped by t."productId" gives
// them: its id (text, or null) and the cells of totalSellQuantity,
// totalReturnQuantity, totalSellNetAmount, totalReturnNetAmount,
// totalQuantity, totalNetAmount and totalMoneyProfit in that order.
struct ProductLineSums {
  Json product;
  std::array<Json, 7> sums;
};

// Every product's line sums in the GROUP BY order (null product first, then
// the ids' bytes); std::nullopt when a line or the query does not qualify.
Result<std::optional<std::vector<ProductLineSums>>> line_sums_per_product_in_memory(DbConn& conn,
                                                                                    const SaleQuery& query);

}  // namespace mirel
