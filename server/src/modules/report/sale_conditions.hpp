#pragma once
// The conditions and the order term of a sales report as values: the SQL
// of the report's statements is rendered from them, and the fast roads (the
// kept sums, the in-memory groups, the order page by its keys) read them,
// never the rendered text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "modules/report/query_kit.hpp"

namespace mirel {

// The rows a report reads, over SellOrders or SellLines aliased t, rendered
// in this order: the shop, the statuses, the range, the persons, the kinds,
// the subqueries.
struct SaleConditions {
  std::string shop_id;
  // "statusOfOrder" over the orders, "orderStatus" over the lines; no
  // status (the clause "0") for an empty list.
  std::string_view status_column = "statusOfOrder";
  std::vector<std::int64_t> statuses;
  // The clock the range is of ("time" or "changeStatusTime"), both ends
  // inclusive.
  std::string_view clock = "time";
  std::string start, end;
  // Equalities on t."contactId" or t."employeeId", in the order given.
  std::vector<std::pair<std::string_view, std::string>> persons = {};
  // The filter's order kinds as given (IN); none when empty.
  std::vector<Json> kinds = {};
  // Conditions holding a subquery (the products', contacts' or lines'
  // filters), the handler's own texts with their values.
  WhereBuilder subqueries = {};

  // Only the shop, the statuses, the range and the kinds: the conditions
  // every kept sum and index order answers.
  bool plain() const { return persons.empty() && subqueries.clauses.empty(); }
  // For the line reports: the column the range is of when no subquery may
  // lead the read to another index, so that a read takes the range in the
  // order of the (shopId, column) index; "" otherwise.
  std::string_view range_column() const { return subqueries.clauses.empty() ? clock : std::string_view(); }
  // For the line reports: the statuses kept when the conditions are
  // plain(); empty otherwise. Lines of completed statuses alone are read
  // from their own narrower index (line_groups.hpp).
  std::span<const std::int64_t> line_statuses() const {
    return plain() ? std::span<const std::int64_t>(statuses) : std::span<const std::int64_t>();
  }
};

// Every condition, in the order above.
WhereBuilder sale_where(const SaleConditions& c);
// The shop, the statuses and the kinds (the range left to the caller):
// the conditions a kept read renders around its own range.
WhereBuilder sale_where_but_range(const SaleConditions& c);

// A report's order term: `alias`, a column of the page's rows from a fixed
// word list, ASC NULLS LAST or DESC NULLS FIRST; `expression`, when not
// empty, the SQL sorted in its place (a count that is no column of the
// rows), which no fast road takes.
struct SaleTerm {
  std::string alias;
  bool ascending = false;
  std::string expression = {};
};
SaleTerm sale_term(std::string_view alias, std::string_view sort_type);
// The ORDER BY term (quoted_order_term, or the expression in its place).
std::string order_term_sql(const SaleTerm& term);

}  // namespace mirel
