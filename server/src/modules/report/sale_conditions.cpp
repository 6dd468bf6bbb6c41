/*
 * Renders a report's conditions and its order term into SQL text with bound values. Both WHERE
 * renderings begin with the shop and the statuses; the full one goes on to the range, the persons,
 * the kinds and the subqueries, while the other leaves the range out. Values are matched to their
 * marks by position, so clauses and values must be appended in the same order.
 */
#include "modules/report/sale_conditions.hpp"

#include <fmt/format.h>

#include "modules/report/time_filters.hpp"

namespace mirel {
namespace {

std::string column_of(std::string_view name) { return fmt::format(R"(t."{}")", name); }

// The shop's and the statuses' conditions.
WhereBuilder head_where(const SaleConditions& c) {
  WhereBuilder where;
  where_eq_text(where, column_of("shopId"), c.shop_id);
  where_in_ints(where, column_of(c.status_column), c.statuses);
  return where;
}

void add_kinds(WhereBuilder& where, const SaleConditions& c) {
  if (!c.kinds.empty()) where_in_values(where, column_of("kindOfOrder"), c.kinds);
}

}  // namespace

WhereBuilder sale_where(const SaleConditions& c) {
  WhereBuilder where = head_where(c);
  where_between(where, column_of(c.clock), c.start, c.end);
  for (const auto& [column, value] : c.persons) where_eq_text(where, column_of(column), value);
  add_kinds(where, c);
  // Last, so their values follow every other one in the order of their marks.
  where.clauses.insert(where.clauses.end(), c.subqueries.clauses.begin(), c.subqueries.clauses.end());
  where.params.insert(where.params.end(), c.subqueries.params.begin(), c.subqueries.params.end());
  return where;
}

WhereBuilder sale_where_but_range(const SaleConditions& c) {
  WhereBuilder where = head_where(c);
  add_kinds(where, c);
  return where;
}

// Anything but the exact word "ASC" sorts descending, "asc" included.
SaleTerm sale_term(std::string_view alias, std::string_view sort_type) {
  return SaleTerm{std::string(alias), sort_type == "ASC"};
}

// The expression enters the SQL as it stands, so it must be text from the code and never from a
// request.
std::string order_term_sql(const SaleTerm& term) {
  if (term.expression.empty()) return quoted_order_term(term.alias, term.ascending ? "ASC" : "DESC");
  return fmt::format("{} {}", term.expression, term.ascending ? "ASC NULLS LAST" : "DESC NULLS FIRST");
}

}  // namespace mirel
