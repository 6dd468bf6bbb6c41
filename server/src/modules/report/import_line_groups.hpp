#pragma once
// The purchase report's import lines grouped in memory: per product, per
// product group (a product without a group stands alone) and per category.
//
// A year holds some 150,000 lines over 20,000 products; the grouped
// statements sorted every line of the range into a temporary B-tree, and
// the group and category actors joined each line to its product. Here the
// lines are read once in the (shopId, time) index's order, the products'
// groups or categories come from one read of the shop's catalogue (not a
// lookup per line), and the sums go into hash tables; the groups are then
// sorted as the statements sort them.
//
// The answer is the one the statements give (a grouped page, then
// the totals over the lines, with a product group's newest line naming its
// product), to the last bit: the lines are read in the order those
// statements read them (time, then rowid), and every sum is SQLite's own,
// Kahan-Babuska-Neumaier summation of the REAL products in that order, per
// group and over all lines. It holds for REAL or null amounts, integer or
// null kinds and text or null products, creation times, groups and
// categories; any other value gives std::nullopt and the caller runs the
// statements.
//
// Runs under the caller's database lock, without a transaction; writes
// nothing; database errors unchanged.
#include <optional>
#include "base/api_error.hpp"
#include "base/session.hpp"
#include "modules/report/import_report.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

// The page of `query.actor` ("product", "productGroup" or "category"; any
// other actor gives std::nullopt) over the lines of ImportLines t matching
// `where` (conditions over t, the session's shop among them): rows with the
// statements' columns in their order (a product group's row ends
// with its representative "productId"), and on page 0 the totals (raw: the
// sums null over no line). std::nullopt when a line or product does not
// qualify (above).
Result<std::optional<ReportPage>> group_import_lines_in_memory(DbConn& conn, const Session& session,
                                                                const ImportReportQuery& query,
                                                                const WhereBuilder& where);

}  // namespace mirel
