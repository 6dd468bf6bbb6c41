#pragma once
// The revenue books of a tax quarter, read from the revenue lines of
// TaxLines (lines of sales, rentals, repairs and returns with taxMoney set
// whose time lies in the quarter): the page of orders every book lists, the
// tax tables by VAT rate and by rate pair, the groups the overview sums, and
// the five book routes. Everything here only reads; the caller holds the
// database lock and no transaction is needed.
//
// The books are folded from one ordered read of the quarter's lines
// (revenue_fold.hpp); the grouped statements they stand in for stay, as the
// fold's fallback for a line it does not take and as the reference the tests
// and benchmarks compare it with.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "store/db.hpp"

namespace mirel {

// How a book reads the revenue lines: from the kept sums of the quarter's
// days (kept_revenue_sums.hpp), falling back to the fold when they cannot
// answer (what the routes do); folded from one read in the covering index's
// order, falling back to the grouped statements when the fold does not take
// a line; or by the grouped statements alone.
enum class RevenueRead { Kept, Folded, Grouped };

// The FROM and WHERE every revenue statement shares, on the alias tl: the
// shop's lines of the revenue kinds with taxMoney 1 and a time in
// [start, end); its values are make_tax_book_params.
inline constexpr std::string_view kRevenueLinesFrom =
    R"( FROM "TaxLines" tl WHERE tl."shopId" = ? AND tl."referFromName" IN (?,?,?,?))"
    R"( AND tl."time" >= ? AND tl."time" < ? AND tl."taxMoney" = 1 )";

// The positional values of a revenue statement: the shop, the four kinds of
// revenue_order_kinds (cost_summary.hpp), the quarter's start and end, then
// `extra` in order.
std::vector<SqlValue> make_tax_book_params(const Session& session, const std::string& start, const std::string& end,
                                           const std::vector<SqlValue>& extra = {});

// The query parameter trimmed and read as a decimal number; NaN when it is
// missing or does not read. Never fails.
double read_rate_param(const QueryParams& query, const std::string& name);

// One page of a revenue book.
struct RevenueOrdersPage {
  // {orderId, time, totalNetAmount[, Order]} per (order, line time), 20 a
  // page by time, then order id.
  std::vector<Json> orders;
  // On the first page {totalOrder, totalNetAmount} over the whole book
  // (totalNetAmount null when no line matches); null on later pages.
  Json statistic;
};

// The condition of the books of rated lines (neither rate -1).
inline constexpr std::string_view kRatedCondition = R"(AND tl."vatRate" != -1 AND tl."tncnRate" != -1 )";

// A book's lines: the revenue lines that also meet `condition` (SQL
// beginning with AND over tl."vatRate" and tl."tncnRate", with `params` as
// its values; a NaN value binds as null and so matches nothing), and the
// kept cells that count its orders: `orders` of those meeting
// `orders_condition` (kept_revenue_sums.hpp).
struct RevenueBook {
  std::string_view condition;
  std::vector<SqlValue> params;
  KeptRevenueCells orders;
  std::string_view orders_condition;
};

// The page of the book that the query names ("taxTimeKey", "timeFilter",
// "page"). Refuses a bad key with the error of resolve_tax_period; database
// errors as such.
Result<RevenueOrdersPage> query_revenue_orders(DbConn& conn, const Session& session, const QueryParams& query,
                                               const RevenueBook& book, RevenueRead how = RevenueRead::Kept);

// The quarter's revenue by rate pair, rates of -1 included:
// {vatRate, tncnRate, totalOrder, totalNetAmount} ascending by the rates.
// Refuses a bad key with the error of resolve_tax_period. Without
// `count_orders` a folded group's totalOrder is 0 (for a caller that does
// not read it: counting is most of the fold's work).
Result<std::vector<Json>> query_revenue_groups(DbConn& conn, const Session& session, std::string_view key,
                                               RevenueRead how = RevenueRead::Kept, bool count_orders = true);

// Routes: GET s2bTaxAmount {taxAmount}, s2b {orders, statisticInfo with
// vatAmount}, s1a {orders, statisticInfo}, s2a {orders, statisticInfo with
// vatAmount and tncnAmount}, s2aTaxAmount {taxAmount}. The routes take the
// default, `serve_s1a_book<>`; `<RevenueRead::Folded>` and
// `<RevenueRead::Grouped>` give the same answers from the fold or the
// grouped statements alone.
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_s2b_tax_amount(DbConn& conn, const Session& session, const QueryParams& query);
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_s2b_book(DbConn& conn, const Session& session, const QueryParams& query);
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_s1a_book(DbConn& conn, const Session& session, const QueryParams& query);
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_s2a_book(DbConn& conn, const Session& session, const QueryParams& query);
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_s2a_tax_amount(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
