#pragma once
// The revenue books folded in memory from one read of the quarter's revenue
// lines in the covering index's own order (time, then order id), so that no
// statement sorts the quarter's lines or builds a temporary B-tree for a
// distinct count. Each fold gives what the grouped statements of
// revenue_books and cost_summary give, to the last bit: their sums are
// SQLite's SUM over the lines in the order the index holds them, which is the
// order the statements' rows reach each group (KbnSum). A fold gives nothing
// when a line holds a value it does not take as SQLite would (an order id
// that is no text, an amount or a rate that is neither REAL nor null); the
// caller then runs the statements. Reads only, under the caller's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "store/db.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {

// The revenue lines a fold reads: `from` is the statements' FROM and WHERE
// text on the alias tl (kRevenueLinesFrom and a book's condition), `params`
// its values.
struct RevenueLinesQuery {
  std::string from;
  std::vector<SqlValue> params;
};

// The page `page` (20 a page) of the (order, time) groups of the lines in
// the order time, then order id, a null id after the other ids of its time;
// each {orderId, time, totalNetAmount}. With `with_statistic` (page 0 of a
// book whose statistic is not kept) `statistic` is {totalOrder: the
// distinct non-null order ids, totalNetAmount: the sum of every line} and
// every line is read; else it stays null and the reading stops at the
// page's last group.
struct FoldedOrders {
  std::vector<Json> orders;
  Json statistic;
};
Result<std::optional<FoldedOrders>> fold_revenue_orders(DbConn& conn, const RevenueLinesQuery& lines,
                                                        std::int64_t page, bool with_statistic);

// The lines grouped by `grouping` (revenue_sums.hpp), in the order of the
// rates (null first), with the sum of netAmount and what `sums` names
// besides: the distinct non-null order ids, or the taxes of kRevenueSums,
// computed as the statements compute them (the VAT alone by VAT rate).
// What is not named stays 0 or null. Whole gives one group even when no
// line matches.
enum class RateSums { Net, NetAndOrders, NetAndTaxes };
Result<std::optional<std::vector<RevenueGroup>>> fold_rate_groups(DbConn& conn, const RevenueLinesQuery& lines,
                                                                  RevenueGrouping grouping, RateSums sums);

}  // namespace mirel
