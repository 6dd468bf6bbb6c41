#pragma once
// The sums the revenue books take over their lines, written once: the net
// amount and the three taxes of a line, each as the SQL every revenue
// statement, the kept revenue sums' triggers and their edge-day reads
// compute it, and as the double the fold computes in memory the way SQLite
// computes that SQL. The kept sums equal the statements only because both
// are made from this one list. Then the groups of those sums by rate, as
// the kept road (kept_revenue_sums.hpp) and the fold (revenue_fold.hpp)
// both give them, and the rows the books answer from a group.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The sums of a revenue line, in the order of kRevenueSums.
enum RevenueSum : std::size_t { kNetSum, kVatSum, kTncnSum, kTaxSum };

// Each sum's column in the kept revenue sums (the prefix of its exact
// parts) and its alias in the books' grouped statements.
struct RevenueSumName {
  std::string_view kept;
  std::string_view total;
};
inline constexpr std::array<RevenueSumName, 4> kRevenueSums = {{{"netAmount", "totalNetAmount"},
                                                                {"vatAmount", "totalVAT"},
                                                                {"tncnAmount", "totalTNCN"},
                                                                {"taxAmount", "totalTax"}}};
// The kept columns' names, in that order (exact_part_names takes them).
inline constexpr std::array<std::string_view, 4> kRevenueSumColumns = {kRevenueSums[0].kept, kRevenueSums[1].kept,
                                                                       kRevenueSums[2].kept, kRevenueSums[3].kept};

// The value of `sum` for the line under `prefix` ("tl.", "l.", "NEW.",
// "OLD." or ""): netAmount, netAmount * (vatRate / 100.0), netAmount *
// (tncnRate / 100.0) and netAmount * ((vatRate + tncnRate) / 100.0).
std::string revenue_sum_sql(RevenueSum sum, std::string_view prefix);

// `SUM(<sum>) AS "<alias>"` for each of `sums` over the lines under tl,
// joined by ", ".
std::string revenue_totals_sql(std::initializer_list<RevenueSum> sums);

// The value revenue_sum_sql gives for a line of these values, computed as
// SQLite computes it over REAL operands: null when an operand is null or
// the result is NaN, each step rounded to a double.
std::optional<double> revenue_sum_value(RevenueSum sum, const std::optional<double>& net,
                                        const std::optional<double>& vat, const std::optional<double>& tncn);

// How the lines are grouped: by rate pair, by VAT rate (the income-tax rate
// of a group then null), or into one group (both rates null), which a read
// gives even when no line matches.
enum class RevenueGrouping { ByPair, ByVatRate, Whole };

// One group: its rates (null where the grouping has none), its lines, its
// distinct orders (0 unless the read counts them), and each sum as SQLite's
// SUM over the group's lines gives it (null when the group has no value of
// it, and for a sum the read does not take).
struct RevenueGroup {
  std::optional<double> vat, tncn;
  std::int64_t lines = 0;
  std::int64_t orders = 0;
  std::array<std::optional<double>, kRevenueSums.size()> sums{};
};

// The groups in the order of their rates (null first), as GROUP BY sorts
// them.
void sort_revenue_groups(std::vector<RevenueGroup>& groups);

// The cells of a book's row of a group, in the grouped statements' names:
// "vatRate", "tncnRate", "totalOrder" and the sums' aliases (the sums in
// kRevenueSums' order, so that Net + s is sum s).
enum class RevenueCell { VatRate, TncnRate, Orders, Net, Vat, Tncn, Tax };

// The groups as the grouped statements' rows of those cells, in that order:
// each rate and sum as the REAL column gives it (null when there is none),
// the orders as an integer.
std::vector<Json> revenue_group_rows(const std::vector<RevenueGroup>& groups, std::initializer_list<RevenueCell> cells);

// A rate's (or a sum's) cell as a statement's REAL column gives it (null
// when there is none).
Json rate_cell_json(const std::optional<double>& rate);

}  // namespace mirel
