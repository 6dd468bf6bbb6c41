#pragma once
// The quarter's own expense items (TaxCosts): entered, changed and deleted
// by hand, listed per cost type, and summed beside the revenue.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/handler_road.hpp"
#include "store/db.hpp"

namespace mirel {

// The query and the body of a tax write route (a body that is no JSON object
// reads as {}).
struct TaxQueryBody {
  QueryParams query;
  Json body;
};
InputResult<TaxQueryBody> read_tax_query_body(Request& req);

// POST/PUT/DELETE s2cCost. `type` (a whole cost category 1..6 once cut toward
// zero) and `amount` (finite, within kMaxAmount) come as numbers or numeric
// texts; POST requires both, PUT checks those it is given.
Result<Json> create_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input);
Result<Json> update_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input);
Result<Json> delete_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input);

// GET s2cList: the entries of one type and their total.
struct TaxCostListQuery {
  std::string tax_time_key;
  double type = 0;
};
Result<TaxCostListQuery> read_tax_cost_list_query(const QueryParams& query);
Result<Json> list_tax_costs(DbConn& conn, const Session& session, const TaxCostListQuery& query);

// GET s2cSummary: {totalRevenue, mapCost}.
Result<Json> tax_cost_summary(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
