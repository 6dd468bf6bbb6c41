#pragma once
// The orders of a sales report grouped in memory per customer, employee or
// day/month bucket, for long ranges.
//
// The statements read the range's wide order rows twice (a grouped page,
// then the totals) and sort them into a temporary B-tree to group them.
// Here they are read once and summed into a hash table; the groups are
// then sorted as the statement sorts them: by the order term (ASC NULLS LAST
// or DESC NULLS FIRST), then by "maxCreatedAt" DESC, then in the GROUP BY
// order (key ascending, null first).
//
// The answer must be the statements' to the last bit. Every sum is
// SQLite's own (Kahan-Babuska-Neumaier summation of the REAL terms), per
// group and over all orders, in the order the statements meet the
// orders: the one pass has their conditions and reads their columns, so the
// planner reads the range on the index they read it on, in that index's
// order (the grouping sorter keeps the order of equal keys). For the report
// conditions that is the covering index of SellOrders by (shopId, time |
// changeStatusTime, statusOfOrder, ...) declared in models.json: the columns
// the pass reads stand after the unique orderId, so they order no two orders
// otherwise than the narrower (shopId, time | changeStatusTime) index does. It
// holds for REAL or null amounts, integer or null kinds and product counts,
// text or null keys and creation times and an order term among the sums, the
// count or the bucket; any other row or term gives std::nullopt and the
// caller runs the statements.
// Runs under the caller's database lock, without a transaction; database
// errors unchanged.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel {

// The page (and on page 0 the totals) query_order_person_rows gives for
// t.`key` (contactId or employeeId), or std::nullopt when the rows or the
// order term do not qualify (above).
Result<std::optional<ReportPage>> group_orders_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key);

// The page (and on page 0 the totals) query_time_bucket_sales gives for the
// TEXT bucket `bucket_expr` (a fixed expression over t), timeNormal still
// the bucket's value, or std::nullopt when the rows (a bucket that is no
// text among them) or the order term do not qualify.
Result<std::optional<ReportPage>> group_time_buckets_in_memory(DbConn& conn, const SaleQuery& query,
                                                               std::string_view bucket_expr);

}  // namespace mirel
