#pragma once
// The cells of the order-level pages grouped outside SQL (the kept order
// sums' pages, kept_order_pages.hpp, and the customer groups,
// customer_group_pages.hpp): a group's count and five signed sums as the
// statements answer them, the page's order term read from the query's
// SaleTerm, the statements' order of two groups under it, and the page of
// sorted groups.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/report/kept_order_sums.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/sale_statements.hpp"

namespace mirel {
// Named, not anonymous: the folder builds as one unity file.
namespace kept_order_cells {

// The five signed sums of signed_order_totals, in their order, each with
// the kept amount it sums (kKeptOrderAmounts' order).
constexpr std::array<std::string_view, 5> kSumNames = {"totalQuantity", "totalNetAmount", "totalMoneyPay",
                                                       "totalMoneyRemain", "totalMoneyProfit"};

// One group's cells: totalOrder, then the five sums; false when a sum is
// not certain.
struct OrderCells {
  std::int64_t orders = 0;
  std::int64_t customers = 0;
  std::array<Json, kSumNames.size()> sums;
};
inline bool cells_of(const KeptOrderSums& s, OrderCells& out) {
  out.orders = s.orders;
  for (std::size_t i = 0; i < kSumNames.size(); ++i) {
    std::optional<Json> cell = exact_sum_cell(s.amounts[i]);
    if (!cell) return false;
    out.sums[i] = std::move(*cell);
  }
  return true;
}
inline void put_sums(Json& row, const OrderCells& c) {
  for (std::size_t i = 0; i < kSumNames.size(); ++i) row[std::string(kSumNames[i])] = c.sums[i];
}

// What the page's order term sorts by.
enum class OrderTermKind {
  Orders,     // totalOrder
  Key,        // the group's key (key_alias of read_order_term)
  Customers,  // totalCustomer
  Sum,        // kSumNames[OrderTerm::sum]
};

// The order term of the page: the key `key_alias`, totalOrder,
// totalCustomer where `customers`, or a sum; std::nullopt for any other
// term, or one sorted by an expression.
struct OrderTerm {
  OrderTermKind kind = OrderTermKind::Orders;
  bool ascending = false;
  std::size_t sum = 0;
};
inline std::optional<OrderTerm> read_order_term(const std::optional<SaleTerm>& term, std::string_view key_alias = "",
                                         bool customers = false) {
  if (!term || !term->expression.empty()) return std::nullopt;
  const std::string_view alias = term->alias;
  const bool asc = term->ascending;
  if (customers && alias == "totalCustomer") return OrderTerm{OrderTermKind::Customers, asc};
  if (!key_alias.empty() && alias == key_alias) return OrderTerm{OrderTermKind::Key, asc};
  if (alias == "totalOrder") return OrderTerm{OrderTermKind::Orders, asc};
  for (std::size_t i = 0; i < kSumNames.size(); ++i)
    if (alias == kSumNames[i]) return OrderTerm{OrderTermKind::Sum, asc, i};
  return std::nullopt;
}

// The page of `groups` sorted by `before` (stable: groups it leaves equal
// keep their order), each of its rows made by `row_of`.
template <class Group, class Before, class RowOf>
ReportPage sorted_page(std::vector<Group>& groups, std::int64_t page_index, Before before, RowOf row_of) {
  std::ranges::stable_sort(groups, before);
  ReportPage page;
  const auto [first, last] = report_page_bounds(page_index, groups.size());
  for (std::size_t i = first; i < last; ++i) page.rows.push_back(row_of(groups[i]));
  return page;
}

inline std::optional<double> cell_number(const Json& cell) {
  if (cell.is_null()) return std::nullopt;
  return cell.get<double>();
}

inline std::optional<Json> key_of(const Json& cell) {
  if (cell.is_null()) return std::nullopt;
  return cell;
}

// The statement's order of two groups under the term; 0 a tie.
inline int compare_groups(const OrderCells& a, const OrderCells& b, const OrderTerm& term, const Json& a_key = {},
                   const Json& b_key = {}) {
  switch (term.kind) {
    case OrderTermKind::Key: return compare_by_term(key_of(a_key), key_of(b_key), term.ascending);
    case OrderTermKind::Customers:
      return compare_by_term(std::optional(a.customers), std::optional(b.customers), term.ascending);
    case OrderTermKind::Orders: return compare_by_term(std::optional(a.orders), std::optional(b.orders), term.ascending);
    case OrderTermKind::Sum: break;
  }
  return compare_by_term(cell_number(a.sums[term.sum]), cell_number(b.sums[term.sum]), term.ascending);
}

}  // namespace kept_order_cells
}  // namespace mirel
