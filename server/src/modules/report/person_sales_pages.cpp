#include "modules/report/person_sales_pages.hpp"

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "modules/report/kept_order_sums.hpp"
#include "modules/report/kept_person_sums.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/order_cells.hpp"

namespace mirel {
namespace kept_order_cells {

// The range's orders per person (t.`key`), each row an order (the caller
// found that every order has its orderId); the employees' count is
// COUNT("employeeId"), the orders of one. False when a value does not
// qualify.
Result<bool> read_person_sales(DbConn& conn, const SaleQuery& query, std::string_view key,
                               PersonGroups& groups, PersonSales& total) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."{}", t."kindOfOrder", t."noQuantity", t."netAmount", t."moneyPay", )"
      R"(t."netAmount" - t."moneyPay", t."moneyProfit", t."createdAt"{})",
      key, narrow_orders_from(kPersonSalesIndexName, query.where)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  const bool counts_persons = key == "employeeId";
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> person, created;
    KindFactors kind;
    if (!read_text(row, 0, person) || !read_kind_factors(row, 1, kind) || !read_text(row, 7, created)) return false;
    KeptOrderSums order{!counts_persons || person ? 1 : 0, 0, 0, {}};
    if (!read_exact_amounts(row, 2, order.amounts)) return false;
    for (PersonSales* s : {&groups.of(person), &total}) {
      s->sums.add(order, kind.sign);
      keep_max_text(s->max_created, created);
    }
    return true;
  });
}

// {totalOrder, the five sums, maxCreatedAt}: the person reports' columns.
Json person_sales_json(const OrderCells& cells, const std::optional<std::string>& max_created) {
  Json out = Json::object();
  out["totalOrder"] = cells.orders;
  put_sums(out, cells);
  out["maxCreatedAt"] = text_cell_json(max_created);
  return out;
}

}  // namespace kept_order_cells

Result<std::optional<ReportPage>> person_sales_page(DbConn& conn, const SaleQuery& query, std::string_view key) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  const std::optional<OrderTerm> term = read_order_term(query.term);
  if (!term || !query.conditions) return Out{};
  auto narrow = narrow_person_sales(conn, *query.conditions);
  if (!narrow) return std::unexpected(std::move(narrow.error()));
  if (!*narrow) return Out{};
  // The kept sums per person and day where they answer, else one read of
  // the range's orders.
  PersonGroups groups;
  PersonSales total;
  const PersonOf of = key == "employeeId" ? PersonOf::Employee : PersonOf::Customer;
  auto read = read_kept_person_sales(conn, *query.conditions, of, true, groups, total);
  if (read && !*read) {
    groups = {};
    total = {};
    read = read_person_sales(conn, query, key, groups, total);
  }
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return Out{};
  struct Row {
    const PersonGroups::Group* group;
    OrderCells cells;
  };
  std::vector<Row> rows;
  // In the GROUP BY order (null first, then the keys' bytes), which the
  // stable sort keeps for groups equal under the term and the newest order.
  for (const auto* g : groups.sorted([](const auto&, const auto&) { return false; })) {
    rows.push_back({g, {}});
    if (!cells_of(g->sums.sums, rows.back().cells)) return Out{};
  }
  ReportPage page = sorted_page(
      rows, query.page,
      [&](const Row& a, const Row& b) {
        if (const int order = compare_groups(a.cells, b.cells, *term)) return order < 0;
        return newer_first(a.group->sums.max_created, b.group->sums.max_created);
      },
      [&](const Row& r) {
        Json row = person_sales_json(r.cells, r.group->sums.max_created);
        row[std::string(key)] = text_cell_json(r.group->key);
        return row;
      });
  if (query.page != 0) return Out{std::move(page)};
  OrderCells cells;
  if (!cells_of(total.sums, cells)) return Out{};
  Json totals = person_sales_json(cells, total.max_created);
  totals["totalGroupBy"] = groups.keyed_count();
  page.total = std::move(totals);
  return Out{std::move(page)};
}

}  // namespace mirel
