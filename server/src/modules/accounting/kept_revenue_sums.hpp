#pragma once
// Exact sums of the revenue lines of TaxLines per shop, day and the keys the
// revenue books group by, kept by triggers in the writer's own transaction
// (store/kept_table.hpp), so that a quarter's book reads a few rows per
// day and key instead of every line.
//
// "LocalKeptRevenueSums" holds the revenue lines (shopId set, time a text,
// taxMoney 1, a revenue kind of revenue_order_kinds) in cells of ("shopId",
// "time" (the day: the time's first ten bytes), "kind", "vatRate",
// "tncnRate"), each line in one cell of each kind:
//   - kPairCells: by (vatRate, tncnRate), with the exact sums (in
//     store/exact_sum.hpp's five parts) of the four sums of kRevenueSums,
//     netAmount and its three taxes, each the very double the statements
//     compute from the same SQL (revenue_sums.hpp);
//   - kVatCells: by vatRate alone (tncnRate null), for the orders of a VAT
//     rate's book;
//   - kRatedCells: the lines with neither rate -1 (both rates null in the
//     cell), for the orders of the book of every rated line.
// Per cell: "n" (lines), "odd" (lines with a value the sums cannot take: a
// rate that is neither REAL nor null, an order id that is neither text nor
// null, an amount or a tax outside store/exact_sum.hpp's range), "orders"
// (the distinct text order ids of the day's lines in the cell) and
// "spanning" (how many of those also have lines of the cell's key on another
// day). The sum of a range's cells' orders is its distinct orders only when
// no cell of it spans; the readers fall back otherwise. Every key is a
// line's own column, so no edit of another record moves a line's cell: an
// edit of the line (its time, rates, amount or order) takes it off its cells
// and puts it on its new ones in the same trigger.
//
// The triggers find an order's other lines on an index of TaxLines of
// their own (referFromId, shopId, time, the rates, taxMoney, referFromName),
// which covers every column they test. The table is built from the lines
// when it is missing or its definition changed (store's sync_kept_table),
// by the schema sync after the model tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

inline constexpr std::string_view kKeptRevenueSumsName = "LocalKeptRevenueSums";

// The cells a read takes its orders from (the values of the "kind" column).
enum class KeptRevenueCells : std::int64_t { kPairCells = 0, kVatCells = 1, kRatedCells = 2 };

// What a read asks for: the revenue lines that meet `condition` (SQL
// beginning with AND over tl."vatRate" and tl."tncnRate" only, with
// `params` as its values), grouped by `grouping` (revenue_sums.hpp); with
// `orders`, the distinct orders of each group counted from those cells:
// kPairCells when each group is one rate pair (ByPair, or Whole with a
// condition of one pair); kVatCells or kRatedCells with Whole, over the
// cells that meet `orders_condition` (its values `params` too), which must
// hold the very lines `condition` selects.
struct KeptRevenueAsk {
  std::string_view condition;
  std::vector<SqlValue> params;
  RevenueGrouping grouping = RevenueGrouping::ByPair;
  std::optional<KeptRevenueCells> orders;
  std::string_view orders_condition;
};

// The groups of the revenue lines of `shop_id` with a time in [start, end)
// in the order of their rates (null first), as GROUP BY sorts them, with
// every sum of kRevenueSums; Whole gives one group even when no line
// matches. By the range's day plan (store/kept_table.hpp, its end
// exclusive): the cells of its days and the lines of its edge spans, added
// or taken off (a rate pair whose lines all lay outside is no group; an
// order of a line taken off leaves its group's count when none of its
// lines of the group lies on its day's part inside the range).
// std::nullopt when the plan keeps no day, or a cell or edge line is
// odd or spans, or a sum is not certain (exact_sum_result):
// the caller then reads the lines. Under the caller's lock; database errors
// unchanged.
Result<std::optional<std::vector<RevenueGroup>>> read_kept_revenue(DbConn& conn, const std::string& shop_id,
                                                                   const std::string& start, const std::string& end,
                                                                   const KeptRevenueAsk& ask);

// Creates the table (filled from the lines) when it is missing or its
// definition changed, then its triggers.
Status sync_kept_revenue_sums(DbConn& conn);

// Fills the declared, empty table from the lines: fill_kept_table
// (store/kept_table.hpp).
Status fill_kept_revenue_sums(DbConn& conn, bool in_code);

// The covering index of an order's revenue lines the triggers probe.
inline constexpr std::string_view kKeptRevenueOrderLinesIndex =
    "TaxLines_orders_referFromId_shopId_time_vatRate_tncnRate_taxMoney_referFromName";

inline constexpr std::string_view kKeptRevenueSumsObjects[] = {
    kKeptRevenueSumsName,
    "LocalKeptRevenueSums_key",
    "LocalKeptRevenueSums_insert",
    "LocalKeptRevenueSums_delete",
    "LocalKeptRevenueSums_update",
    kKeptRevenueOrderLinesIndex};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kKeptRevenueSums{"kept revenue sums", DerivedStage::AfterTables,
                                                   sync_kept_revenue_sums, kKeptRevenueSumsObjects,
                                                   kKeptRevenueSumsObjects};

}  // namespace mirel
