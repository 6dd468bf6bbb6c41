#pragma once
// The orders of a sales report grouped in memory per customer, employee or
// day/month bucket, for long ranges.
//
// The former statements read the range's wide order rows twice (a grouped
// page, then the totals) and sorted them into a temporary B-tree to group
// them. Here they are read once and summed into a hash table; the groups are
// then sorted as the statement sorts them: by the order term (ASC NULLS LAST
// or DESC NULLS FIRST), then by "maxCreatedAt" DESC, then in the GROUP BY
// order (key ascending, null first).
//
// The answer must be the former statements' to the last bit. The order in
// which they met the rows depends on the plan each chose, so the sums are
// taken here only when the order cannot matter: every summed term a REAL
// integer and each sum's magnitudes below kExactSumLimit (every partial sum
// is then exact). Any other row (an INTEGER, a text, a fraction, a huge
// amount) gives std::nullopt and the caller runs the statements.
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
