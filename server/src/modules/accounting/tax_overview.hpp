#pragma once
// The tax overview of a quarter: its revenue by rate pair, and the value
// added tax and income tax estimated from them under the quarter's tax
// settings. Reads only; the caller holds the database lock.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "store/db.hpp"

namespace mirel {

// The income tax on a profit: 15 % below 3e9, 17 % below 5e10, 20 % from
// there; 0 for a profit of 0 or less.
double profit_income_tax(double profit);

// GET statisticConfigRevenue: {results: query_revenue_groups}. Both routes
// read the lines as `how` says (revenue_books.hpp); the routes take the
// default.
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_statistic_config_revenue(DbConn& conn, const Session& session, const QueryParams& query);

// GET overviewTax: {data: {revenue, vatAmount, tncnAmount}} over the groups
// whose two rates are not negative. Group below 2: no tax; group 2 taxed by
// revenue: the rates' percentages; otherwise the VAT by rate and income tax
// by profit_income_tax(revenue - the quarter's costs). A quarter without
// settings is group 2 taxed by revenue. Refuses a bad key with the error of
// resolve_tax_period.
template <RevenueRead how = RevenueRead::Kept>
Result<Json> serve_overview_tax(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
