#pragma once
// A sales report's query over the completed orders of shop "S1" (statuses
// 5 and 7) whose `column` lies in [from, to], as the report's readers
// build it, for the tests of its pages; and the conditions and term of a
// query given as the fixtures write them.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/report/sale_statements.hpp"

namespace mirel::test {

// The term a fixture writes as `"alias" ASC NULLS LAST` or `"alias" DESC
// NULLS FIRST`.
inline SaleTerm fixture_term(std::string_view order) {
  if (order.empty()) return SaleTerm{};
  const std::size_t close = order.find('"', 1);
  return SaleTerm{std::string(order.substr(1, close - 1)), order.find(" ASC") != std::string_view::npos};
}

// Shop "S1", `statuses` of `status_column`, `column` in [from, to].
inline SaleConditions shop_conditions(std::string_view status_column, std::vector<std::int64_t> statuses,
                                      std::string_view column, std::string from, std::string to) {
  SaleConditions c;
  c.shop_id = "S1";
  c.status_column = status_column;
  c.statuses = std::move(statuses);
  c.clock = column == "time" ? "time" : "changeStatusTime";
  c.start = std::move(from);
  c.end = std::move(to);
  return c;
}

inline SaleQuery completed_orders_query(std::string_view column, std::string order, std::int64_t page,
                                        std::string from, std::string to) {
  return make_sale_query(shop_conditions("statusOfOrder", {5, 7}, column, std::move(from), std::move(to)),
                         fixture_term(order), page);
}

}  // namespace mirel::test
