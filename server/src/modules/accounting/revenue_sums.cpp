/*
 * Each revenue sum is written twice here, as SQL text and as arithmetic on doubles, and the two
 * switches have to keep the same operands in the same order, because another grouping of the steps
 * can round to another last bit. The small helpers carry SQL's null through each step of the
 * arithmetic. The later functions take finished groups, put them in rate order and turn them into
 * JSON rows keyed by the aliases that the SQL totals use.
 */
#include "modules/accounting/revenue_sums.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <tuple>

#include "store/kept_table.hpp"
#include "store/side_storage.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// SQLite's arithmetic on REAL operands: null in gives null, and so does a
// result that is NaN. volatile: each result is rounded to a double.
std::optional<double> sql_times(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  volatile double r = *a * *b;
  // Infinity times zero is one way to a NaN and so to null; a result that is merely infinite is
  // kept.
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}
std::optional<double> sql_plus(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  volatile double r = *a + *b;
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}
// rate / 100.0
std::optional<double> sql_percent(const std::optional<double>& rate) {
  if (!rate) return std::nullopt;
  volatile double r = *rate / 100.0;
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}

}  // namespace

std::string revenue_sum_sql(RevenueSum sum, std::string_view prefix) {
  const std::string net = row_column(prefix, "netAmount"), vat = row_column(prefix, "vatRate"),
                    tncn = row_column(prefix, "tncnRate");
  switch (sum) {
    case kNetSum:
      return net;
    case kVatSum:
      return fmt::format("({} * ({} / 100.0))", net, vat);
    case kTncnSum:
      return fmt::format("({} * ({} / 100.0))", net, tncn);
    case kTaxSum:
      break;
  }
  // The rates are added before the division: a net of 1000000 with rates 1 and 0.5 gives 1.5 /
  // 100.0 = 0.015, so 15000.
  return fmt::format("({} * (({} + {}) / 100.0))", net, vat, tncn);
}

std::string revenue_totals_sql(std::initializer_list<RevenueSum> sums) {
  std::string out;
  for (RevenueSum s : sums)
    out += fmt::format("{}SUM({}) AS {}", out.empty() ? "" : ", ", revenue_sum_sql(s, "tl."),
                       quote_identifier(kRevenueSums[s].total));
  return out;
}

std::optional<double> revenue_sum_value(RevenueSum sum, const std::optional<double>& net,
                                        const std::optional<double>& vat, const std::optional<double>& tncn) {
  switch (sum) {
    case kNetSum:
      return net;
    case kVatSum:
      return sql_times(net, sql_percent(vat));
    case kTncnSum:
      return sql_times(net, sql_percent(tncn));
    case kTaxSum:
      break;
  }
  // One missing rate makes this sum null, even where the other rate still gives its own tax a
  // value.
  return sql_times(net, sql_percent(sql_plus(vat, tncn)));
}

void sort_revenue_groups(std::vector<RevenueGroup>& groups) {
  // An empty optional compares less than a filled one, which puts null rates first. The rates must
  // not be NaN, as the sort needs a strict order.
  std::ranges::sort(groups, [](const RevenueGroup& a, const RevenueGroup& b) {
    return std::tie(a.vat, a.tncn) < std::tie(b.vat, b.tncn);
  });
}

std::vector<Json> revenue_group_rows(const std::vector<RevenueGroup>& groups,
                                     std::initializer_list<RevenueCell> cells) {
  std::vector<Json> rows;
  rows.reserve(groups.size());
  for (const RevenueGroup& g : groups) {
    Json row = Json::object();
    for (RevenueCell cell : cells) {
      if (cell == RevenueCell::VatRate)
        row["vatRate"] = rate_cell_json(g.vat);
      else if (cell == RevenueCell::TncnRate)
        row["tncnRate"] = rate_cell_json(g.tncn);
      else if (cell == RevenueCell::Orders)
        row["totalOrder"] = g.orders;
      else {
        // The sum cells start at Net, so the distance from it is the index: Tax is 6, Net is 3,
        // and 6 - 3 = 3 is kTaxSum. Reordering either enum breaks this.
        const auto s =
            static_cast<RevenueSum>(static_cast<std::size_t>(cell) - static_cast<std::size_t>(RevenueCell::Net));
        row[std::string(kRevenueSums[s].total)] = rate_cell_json(g.sums[s]);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Json rate_cell_json(const std::optional<double>& rate) {
  return rate ? column_value_to_json(FieldType::Text, SqlValue{*rate}) : Json();
}

}  // namespace mirel
