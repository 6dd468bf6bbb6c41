/*
 * Answers two read routes on a quarter's revenue: one returns the revenue groups, the other the
 * revenue, VAT and income tax summed from them. serve_overview_tax reads the quarter's settings
 * first, then the groups, and loads the costs only when the income tax depends on profit. Both
 * handlers are templates over how the lines are read, defined here and instantiated at the end.
 */
#include "modules/accounting/tax_overview.hpp"

#include <string>

#include "modules/accounting/cost_summary.hpp"
#include "modules/accounting/quarter_tax_settings.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_period.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The revenue group below which no tax is due, and the one where tax may be
// a percentage of revenue.
constexpr double kLowestTaxedGroup = 2;

// The quarter's revenue group and switch: the stored row's (a missing group
// 0, a missing switch false), or 2 and true without a row.
struct OverviewSettings {
  double group = kLowestTaxedGroup;
  bool by_revenue = true;
};

Result<OverviewSettings> overview_settings(DbConn& conn, const Session& session, const std::string& key) {
  auto row = find_tax_setting(conn, session.shopId, key);
  // The outer check is a failed read and goes back as an error; the inner one is a quarter without
  // a row, which takes the defaults.
  if (!row) return std::unexpected(row.error());
  if (!*row) return OverviewSettings{};
  return OverviewSettings{number_field(**row, "groupRevenue"), truthy_field(**row, "taxByRevenue")};
}

}  // namespace

double profit_income_tax(double profit) {
  // The negated test also sends NaN to 0. A bracket's rate applies to the whole profit, not just
  // to the part above its lower bound: 4e9 gives 4e9 * 0.17 = 6.8e8.
  if (!(profit > 0)) return 0;
  if (profit < 3e9) return profit * 0.15;
  if (profit < 5e10) return profit * 0.17;
  return profit * 0.2;
}

template <RevenueRead how>
Result<Json> serve_statistic_config_revenue(DbConn& conn, const Session& session, const QueryParams& query) {
  auto groups = query_revenue_groups(conn, session, read_tax_time_key(query), how);
  if (!groups) return std::unexpected(groups.error());
  return Json{{"results", Json(std::move(*groups))}};
}

template <RevenueRead how>
Result<Json> serve_overview_tax(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string key = read_tax_time_key(query);
  auto settings = overview_settings(conn, session, key);
  if (!settings) return std::unexpected(settings.error());
  auto groups = query_revenue_groups(conn, session, key, how, false);
  if (!groups) return std::unexpected(groups.error());
  double revenue = 0, vat = 0, tncn = 0;
  for (const Json& group : *groups) {
    const double vat_rate = number_field(group, "vatRate");
    const double tncn_rate = number_field(group, "tncnRate");
    // A group with a negative or NaN rate is left out before its net is added, so it counts
    // neither in the revenue shown nor in the profit below.
    if (!(vat_rate >= 0 && tncn_rate >= 0)) continue;
    const double net = number_field(group, "totalNetAmount");
    revenue += net;
    vat += net * vat_rate / 100;
    tncn += net * tncn_rate / 100;
  }
  if (settings->group < kLowestTaxedGroup) {
    vat = tncn = 0;
  } else if (!(settings->group == kLowestTaxedGroup && settings->by_revenue)) {
    // The tax on profit replaces the sum by rates, while the VAT stays: revenue 5e9 with costs of
    // 1e9 gives 6.8e8.
    auto costs = build_cost_summary(conn, session.shopId, key, how);
    if (!costs) return std::unexpected(costs.error());
    double total_cost = 0;
    for (const Json& cost : costs->cost_map) total_cost += read_json_f64(cost);
    tncn = profit_income_tax(revenue - total_cost);
  }
  return Json{{"data", Json{{"revenue", make_json_number(revenue)},
                            {"vatAmount", make_json_number(vat)},
                            {"tncnAmount", make_json_number(tncn)}}}};
}

// The template bodies are visible only here, so a RevenueRead value used by another source file
// must be instantiated in this list or linking fails.
template Result<Json> serve_statistic_config_revenue<RevenueRead::Kept>(DbConn&, const Session&, const QueryParams&);
template Result<Json> serve_statistic_config_revenue<RevenueRead::Folded>(DbConn&, const Session&, const QueryParams&);
template Result<Json> serve_statistic_config_revenue<RevenueRead::Grouped>(DbConn&, const Session&,
                                                                           const QueryParams&);
template Result<Json> serve_overview_tax<RevenueRead::Kept>(DbConn&, const Session&, const QueryParams&);
template Result<Json> serve_overview_tax<RevenueRead::Folded>(DbConn&, const Session&, const QueryParams&);
template Result<Json> serve_overview_tax<RevenueRead::Grouped>(DbConn&, const Session&, const QueryParams&);

}  // namespace mirel
