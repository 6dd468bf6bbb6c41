#pragma once
// The statements the two sales reports (the advanced profit and sales report
// and the sale-profit report) share: the page and the totals of the orders,
// of the orders per customer, employee, order kind or customer group, and of
// the lines per product or line employee, all over SellOrders or SellLines
// aliased t with every amount signed by kOrderSignSql; and the records that
// stand beside the grouped rows.
//
// Run under the caller's database lock, without a transaction; database
// errors unchanged. Column and alias names are fixed texts of the callers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/report/sale_conditions.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// 1 for a sale, repair or rental line, else 0; 1 for a return line, else 0.
inline constexpr std::string_view kSaleFlagSql = R"((CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE 0 END))";
inline constexpr std::string_view kReturnFlagSql = R"((CASE WHEN t."kindOfOrder" = -1 THEN 1 ELSE 0 END))";

// One report statement family: the rendered WHERE text and its values, the
// ORDER BY term, the page (the totals on page 0), and the conditions and
// term they were rendered from (make_sale_query). The fast roads decide by
// `conditions` and `term` alone (the rendered text only goes into their
// statements); a query without them takes the statements.
struct SaleQuery {
  std::string where;
  std::vector<SqlValue> params;
  std::string order;
  std::int64_t page = 0;
  std::optional<SaleConditions> conditions = {};
  std::optional<SaleTerm> term = {};

  // The conditions' range_column and line_statuses; "" and none without
  // conditions.
  std::string_view range_column() const { return conditions ? conditions->range_column() : std::string_view(); }
  std::span<const std::int64_t> line_statuses() const {
    return conditions ? conditions->line_statuses() : std::span<const std::int64_t>();
  }
};

// The query of `conditions` ordered by `term`: every member rendered from
// them.
SaleQuery make_sale_query(SaleConditions conditions, SaleTerm term, std::int64_t page);

// The page of a time actor: "date" buckets by the word "day", the others by
// their own word, over t."changeStatusTime" when the filter's timeType is
// exactly "changeStatusTime", else over t."time" (query_time_bucket_sales);
// the date and month buckets grouped in memory from one pass over the
// orders where they qualify (order_groups.hpp).
Result<ReportPage> query_time_actor_rows(DbConn& conn, const SaleConditions& conditions, std::string_view actor,
                                         const Json& filter, std::string_view sort_by, std::string_view sort_type,
                                         std::int64_t page, double client_gmt_offset);

// The line sums: totalSellQuantity, totalReturnQuantity, totalSellNetAmount,
// totalReturnNetAmount, totalQuantity, totalNetAmount, maxCreatedAt,
// totalMoneyProfit.
std::string line_totals_columns();
// Its last four: totalQuantity, totalNetAmount, maxCreatedAt, totalMoneyProfit.
std::string line_quantity_columns();

// One row per order {orderId, orderCode, optionOrderCode, kindOfOrder, time,
// changeStatusTime, totalProduct and the five signed amounts}; totals
// {totalProduct, the five sums, totalGroupBy (orders)}.
Result<ReportPage> query_order_rows(DbConn& conn, const SaleQuery& query);
// Orders per t.`key` (contactId or employeeId): {totalOrder (orders, or for
// employeeId the orders that name one), the five sums, maxCreatedAt, key},
// ties by newest; totals {the same without key, totalGroupBy}. Grouped in
// memory from one pass over the orders where they qualify
// (order_groups.hpp), else by a grouped statement and a totals statement.
Result<ReportPage> query_order_person_rows(DbConn& conn, const SaleQuery& query, std::string_view key);
// Orders per (kindOfOrder, orderType): {totalOrder, the five sums,
// kindOfOrder, orderType}; totals {totalOrder, the five sums, totalGroupBy
// (distinct pairs of the whole report)}.
Result<ReportPage> query_order_type_rows(DbConn& conn, const SaleQuery& query);
// Orders of contacts per contact group (SellOrders t joined to Contacts ct):
// {totalCustomer, totalOrder, the five sums, groupId}, ties by groupId
// descending; totals {totalCustomer, totalOrder, the five sums} and, with
// `count_groups`, totalGroupBy (the groups met, null group not counted).
Result<ReportPage> query_group_contact_rows(DbConn& conn, const SaleQuery& query, bool count_groups);
// The same page from the joined statements alone (the fallback of the sums
// per customer, and their tests' reference).
Result<ReportPage> query_group_contact_statements(DbConn& conn, const SaleQuery& query, bool count_groups);
// The sums of a line report: those of line_totals_columns, or of
// line_quantity_columns.
enum class LineSums { SellAndReturn, QuantityOnly };
// Lines per t.`key` (productId or employeeId): {the columns of `sums`, key},
// ties by newest, then by key; totals {the same columns, totalGroupBy}, from
// the same pass over the lines: grouped in memory with SQLite's own sums
// where the lines qualify (line_groups.hpp), else by query_grouped_page.
Result<ReportPage> query_line_rows(DbConn& conn, const SaleQuery& query, std::string_view key, LineSums sums);

// The records of the rows' `key` values, in row order (null where none):
// contactId the shop's contacts, employeeId its employees (and the owner),
// productId the products with `product_columns` (the repair service for the
// shop's id).
Result<Json> records_beside_rows(DbConn& conn, const Session& session, const std::vector<Json>& rows,
                                 std::string_view key, const std::vector<FieldName>& product_columns);

}  // namespace mirel
