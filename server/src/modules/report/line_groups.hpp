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
// The answer must be the one the grouped statement gives, so the grouping
// holds only when every sum is exact in any order: every quantity, amount
// and profit a REAL holding an integer (or null), their magnitudes summing
// below 2^52, kinds integers or null, keys and creation times texts or null.
// Any other line gives std::nullopt and the caller runs the statement.
// Runs under the caller's database lock, without a transaction; database
// errors unchanged.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel {

// The page (and on page 0 the totals) query_line_rows gives, from the lines
// of SellLines t matching `query.where`, or std::nullopt when the lines or
// the order term do not qualify (above).
Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums);

}  // namespace mirel
