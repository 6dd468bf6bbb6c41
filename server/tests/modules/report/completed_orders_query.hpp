#pragma once
// A sales report's query over the completed orders of shop "S1" (statuses
// 5 and 7) whose `column` lies in [from, to], as the report's readers
// build it, for the tests of its pages.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/report/sale_statements.hpp"

namespace mirel::test {

inline SaleQuery completed_orders_query(std::string_view column, std::string order, std::int64_t page,
                                        std::string from, std::string to) {
  return SaleQuery{fmt::format(R"( WHERE (t."shopId" = ?) AND (t."statusOfOrder" IN (?,?)) AND )"
                               R"((t."{0}" >= ? AND t."{0}" <= ?))",
                               column),
                   {SqlValue{std::string("S1")}, SqlValue{std::int64_t{5}}, SqlValue{std::int64_t{7}},
                    SqlValue{std::move(from)}, SqlValue{std::move(to)}},
                   std::move(order),
                   page};
}

}  // namespace mirel::test
