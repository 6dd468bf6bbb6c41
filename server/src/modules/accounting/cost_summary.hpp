#pragma once
// A quarter's revenue beside its costs by category: the revenue of the
// quarter's tax lines grouped by VAT rate, and the cost map of the six cost
// categories (the goods that left stock in the built inventory book plus the
// shop's own cost entries). Reads only; runs under the caller's lock.
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "store/db.hpp"

namespace mirel {

// The document kinds whose tax lines count as revenue, in this order:
// "Sell_Order", "Rent_Order", "Repair_Order", "Return_Order" (returns are
// stored negative, so they are summed as they are).
std::vector<SqlValue> revenue_order_kinds();

// The quarter's revenue lines (taxMoney 1, neither rate -1, time in
// [start, end)) grouped by VAT rate in rate order: each group
// {vatRate, totalNetAmount, totalVAT, totalTax} (totalTax equals totalVAT).
// A bad key gives the error of resolve_tax_period. `how` as for the revenue
// books (revenue_books.hpp).
Result<std::vector<Json>> query_vat_revenue_groups(DbConn& conn, std::string_view shop_id,
                                                   std::string_view tax_time_key,
                                                   RevenueRead how = RevenueRead::Kept);

// The total revenue of the quarter (sum of the groups' totalNetAmount) and
// the cost map: keys "1" to "6" always, in order ("1" holds the goods-out
// value of the built book plus the type-1 entries); a type with entries
// outside 1..6 is appended with null.
struct CostSummary {
  double total_revenue = 0;
  Json cost_map;
};
Result<CostSummary> build_cost_summary(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key,
                                       RevenueRead how = RevenueRead::Kept);

}  // namespace mirel
