/*
 * Turns line sums gathered per key into sorted report pages or per-product rows, and declares the
 * partial index that completed lines are read from. Both readers first turn away a query they
 * cannot answer, then have read_line_sums fill the groups and the total together, from kept rows
 * where these suffice and otherwise from the lines. A database error is passed on as it is, while
 * std::nullopt tells the caller to run the SQL statements instead.
 */
#include "modules/report/line_groups.hpp"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

#include "modules/report/line_sums.hpp"

namespace mirel {
namespace line_sums {
namespace {

// The sort column and direction of an order term quoted_order_term made.
struct LineSortTerm {
  std::size_t sum = 0;
  bool ascending = false;
};
// Only a bare alias equal to one of kSumNames qualifies; its position there is also the index into
// Sums::value.
std::optional<LineSortTerm> read_sort_term(const std::optional<SaleTerm>& term) {
  if (!term || !term->expression.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kSums; ++i)
    if (term->alias == kSumNames[i]) return LineSortTerm{i, term->ascending};
  return std::nullopt;
}

// The statement's order: the term (nulls as quoted_order_term places them),
// then the newest line first (null last); equal groups keep their order.
bool sorts_before(const Sums& a, const Sums& b, const LineSortTerm& term) {
  // The direction is already applied inside compare_by_term, so a negative result means "first"
  // for ascending and descending alike.
  if (int c = compare_by_term(a.value[term.sum].result(), b.value[term.sum].result(), term.ascending)) return c < 0;
  return newer_first(a.max_created, b.max_created);
}


// The columns of line_totals_columns (or its last four), in their order.
Json sums_json(const Sums& s, LineSums which) {
  Json out = Json::object();
  if (which == LineSums::SellAndReturn)
    for (Sum sum : {SellQ, ReturnQ, SellN, ReturnN}) out[std::string(kSumNames[sum])] = sum_json(s, sum);
  out["totalQuantity"] = sum_json(s, TotalQ);
  out["totalNetAmount"] = sum_json(s, TotalN);
  out["maxCreatedAt"] = text_cell_json(s.max_created);
  out["totalMoneyProfit"] = sum_json(s, Profit);
  return out;
}

}  // namespace
}  // namespace line_sums

Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums) {
  using namespace line_sums;
  const auto term = read_sort_term(query.term);
  // QuantityOnly rows carry no sell or return columns, so a sort by one of the four sums ahead of
  // TotalQ is left to the statements.
  if (query.range_column().empty() || !term || (sums == LineSums::QuantityOnly && term->sum < TotalQ))
    return std::nullopt;
  Groups groups;
  Sums total;
  auto qualified = read_line_sums(conn, query, key, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  // The pointers lead into `groups`, which must stay alive and unchanged until the rows are built.
  const std::vector<const Group*> sorted =
      groups.sorted([&](const Group& a, const Group& b) { return sorts_before(a.sums, b.sums, *term); });

  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = sums_json(sorted[i]->sums, sums);
    row[std::string(key)] = text_cell_json(sorted[i]->key);
    page.rows.push_back(std::move(row));
  }
  // The totals cover every line of the query, not just the groups on this page.
  if (query.page != 0) return page;
  Json totals = sums_json(total, sums);
  totals["totalGroupBy"] = groups.keyed_count();
  page.total = std::move(totals);
  return page;
}

// Index and reading statement must share this text: with INDEXED BY, SQLite refuses to prepare a
// statement whose terms do not imply the index's condition.
std::string completed_lines_condition(std::string_view prefix) {
  return fmt::format(R"(({}"orderStatus" IN (5, 7)) IS TRUE)", prefix);
}

// IF NOT EXISTS goes by name alone, so an altered column list or condition reaches existing
// databases only under a new index name.
Status sync_completed_lines_index(DbConn& conn) {
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"SellLines\" (\"shopId\", \"time\", \"orderStatus\", \"kindOfOrder\", \"productId\", \"quantity\", "
      "\"netAmount\",\n                  \"moneyProfit\", \"createdAt\")\n  WHERE {}",
      kCompletedLinesIndexName, completed_lines_condition("")));
}

Result<std::optional<std::vector<ProductLineSums>>> line_sums_per_product_in_memory(DbConn& conn,
                                                                                    const SaleQuery& query) {
  using namespace line_sums;
  static_assert(std::tuple_size_v<decltype(ProductLineSums::sums)> == kSums);
  if (query.range_column().empty()) return std::nullopt;
  Groups groups;
  Sums total;
  auto qualified = read_line_sums(conn, query, "productId", groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  // Calling no group smaller than another leaves them all equal, which keeps the GROUP BY order.
  const auto in_order = groups.sorted([](const Group&, const Group&) { return false; });
  std::vector<ProductLineSums> rows(in_order.size());
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    rows[i].product = text_cell_json(in_order[i]->key);
    for (std::size_t s = 0; s < kSums; ++s) rows[i].sums[s] = sum_json(in_order[i]->sums, static_cast<Sum>(s));
  }
  return rows;
}

}  // namespace mirel
