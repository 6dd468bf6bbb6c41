#include "modules/report/kept_order_pages.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "modules/report/kept_order_sums.hpp"
#include "modules/report/memory_groups.hpp"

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
  std::array<Json, kSumNames.size()> sums;
};
bool cells_of(const KeptOrderSums& s, OrderCells& out) {
  out.orders = s.orders;
  for (std::size_t i = 0; i < kSumNames.size(); ++i) {
    std::optional<Json> cell = kept_sum_cell(s.amounts[i]);
    if (!cell) return false;
    out.sums[i] = std::move(*cell);
  }
  return true;
}
void put_sums(Json& row, const OrderCells& c) {
  for (std::size_t i = 0; i < kSumNames.size(); ++i) row[std::string(kSumNames[i])] = c.sums[i];
}

// The order term quoted_order_term made of totalOrder (sum -1) or a sum.
struct OrderTerm {
  int sum = -1;
  bool ascending = false;
};
std::optional<OrderTerm> read_order_term(std::string_view order) {
  for (const bool asc : {true, false}) {
    if (order == quoted_order_term("totalOrder", asc ? "ASC" : "DESC")) return OrderTerm{-1, asc};
    for (std::size_t i = 0; i < kSumNames.size(); ++i)
      if (order == quoted_order_term(kSumNames[i], asc ? "ASC" : "DESC")) return OrderTerm{static_cast<int>(i), asc};
  }
  return std::nullopt;
}

std::optional<double> cell_number(const Json& cell) {
  if (cell.is_null()) return std::nullopt;
  return cell.get<double>();
}

// The statement's order of two groups under the term; 0 a tie (the
// groups then keep the GROUP BY order).
int compare_groups(const OrderCells& a, const OrderCells& b, const OrderTerm& term) {
  if (term.sum < 0)
    return compare_by_term(std::optional(a.orders), std::optional(b.orders), term.ascending);
  const auto i = static_cast<std::size_t>(term.sum);
  return compare_by_term(cell_number(a.sums[i]), cell_number(b.sums[i]), term.ascending);
}

Json optional_integer(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(); }

}  // namespace kept_order_cells

Result<std::optional<ReportPage>> order_type_page_from_kept(DbConn& conn, const SaleQuery& query) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  const std::optional<OrderTerm> term = read_order_term(query.order);
  if (!term) return Out{};
  auto groups = read_kept_order_type_sums(conn, {query.where, query.params});
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  struct Group {
    const KeptOrderTypeGroup* kept;
    OrderCells cells;
  };
  std::vector<Group> sorted;
  KeptOrderSums total;
  for (const KeptOrderTypeGroup& g : **groups) {
    Group row{&g, {}};
    if (!cells_of(g.sums, row.cells)) return Out{};
    sorted.push_back(std::move(row));
    total.add(g.sums, 1);
  }
  std::ranges::stable_sort(sorted, [&](const Group& a, const Group& b) {
    return compare_groups(a.cells, b.cells, *term) < 0;
  });
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = Json::object();
    row["totalOrder"] = sorted[i].cells.orders;
    put_sums(row, sorted[i].cells);
    row["kindOfOrder"] = optional_integer(sorted[i].kept->kind);
    row["orderType"] = optional_integer(sorted[i].kept->type);
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return Out{std::move(page)};
  OrderCells cells;
  if (!cells_of(total, cells)) return Out{};
  Json totals = Json::object();
  totals["totalOrder"] = cells.orders;
  put_sums(totals, cells);
  totals["totalGroupBy"] = static_cast<std::int64_t>(sorted.size());
  page.total = std::move(totals);
  return Out{std::move(page)};
}

Result<std::optional<Json>> order_totals_from_kept(DbConn& conn, const SaleQuery& query) {
  using namespace kept_order_cells;
  using Out = std::optional<Json>;
  auto groups = read_kept_order_type_sums(conn, {query.where, query.params});
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  KeptOrderSums total;
  for (const KeptOrderTypeGroup& g : **groups) total.add(g.sums, 1);
  OrderCells cells;
  if (!cells_of(total, cells)) return Out{};
  Json totals = Json::object();
  totals["totalProduct"] = kept_product_cell(total);
  put_sums(totals, cells);
  totals["totalGroupBy"] = cells.orders;
  return Out{std::move(totals)};
}

}  // namespace mirel
