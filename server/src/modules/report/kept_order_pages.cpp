/*
 * Builds report pages and totals of orders from kept order groups, keyed by order kind and type or
 * by time bucket. The conditions go to read_kept_order_groups, cells_of turns the exact sums of a
 * group into output cells, sorted_page orders and cuts the rows, and page 0 also carries the
 * totals. A database error comes back as the unexpected value, while an inner std::nullopt means
 * that the kept groups cannot answer the query, so the two must stay distinct.
 */
#include "modules/report/kept_order_pages.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "modules/report/kept_order_sums.hpp"
#include "modules/report/order_cells.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/time_filters.hpp"

namespace mirel {
// Named, not anonymous: the folder builds as one unity file.
namespace kept_order_cells {
// The kept groups of the query's conditions; std::nullopt (no groups)
// when the query has none.
Result<std::optional<std::vector<KeptOrderGroup>>> kept_groups_of(DbConn& conn, const SaleQuery& query,
                                                                  const KeptOrderKeys& keys) {
  if (!query.conditions) return std::optional<std::vector<KeptOrderGroup>>{};
  return read_kept_order_groups(conn, {*query.conditions}, keys);
}

// The page builder reads these keys by position, kindOfOrder as key[0] and orderType as key[1], so
// their order here must match it.
KeptOrderKeys order_type_keys() {
  return {R"(t."kindOfOrder", t."orderType")", R"(t."kindOfOrder", t."orderType")", 2};
}

// The order totals of every group: {totalProduct, the five sums}, and the
// orders; false when a sum is not certain.
bool put_totals(Json& totals, const std::vector<KeptOrderGroup>& groups, std::int64_t& orders) {
  // The exact sums are added first and turned into cells once, so certainty is judged on the grand
  // total. On false, neither totals nor orders has been written.
  KeptOrderSums total;
  for (const KeptOrderGroup& g : groups) total.add(g.sums, 1);
  OrderCells cells;
  if (!cells_of(total, cells)) return false;
  totals["totalProduct"] = kept_product_cell(total);
  put_sums(totals, cells);
  orders = cells.orders;
  return true;
}

}  // namespace kept_order_cells

Result<std::optional<ReportPage>> order_type_page_from_kept(DbConn& conn, const SaleQuery& query) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  // An unsupported order term declines before the database is read.
  const std::optional<OrderTerm> term = read_order_term(query.term);
  if (!term) return Out{};
  auto groups = kept_groups_of(conn, query, order_type_keys());
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  struct Group {
    // Points into the groups vector, which must stay alive and unresized until the page is built.
    const KeptOrderGroup* kept;
    OrderCells cells;
  };
  std::vector<Group> sorted;
  KeptOrderSums total;
  for (const KeptOrderGroup& g : **groups) {
    Group row{&g, {}};
    // One uncertain group declines the whole page, even if its row would fall on another page,
    // because sorting needs the cells of them all.
    if (!cells_of(g.sums, row.cells)) return Out{};
    sorted.push_back(std::move(row));
    total.add(g.sums, 1);
  }
  // Groups equal under the term keep the GROUP BY order: (kindOfOrder,
  // orderType) ascending, null first.
  ReportPage page = sorted_page(
      sorted, query.page, [&](const Group& a, const Group& b) { return compare_groups(a.cells, b.cells, *term) < 0; },
      [](const Group& g) {
        Json row = Json::object();
        row["totalOrder"] = g.cells.orders;
        put_sums(row, g.cells);
        row["kindOfOrder"] = g.kept->key[0];
        row["orderType"] = g.kept->key[1];
        return row;
      });
  if (query.page != 0) return Out{std::move(page)};
  OrderCells cells;
  // The total can be uncertain although each group passed, so it is checked again.
  if (!cells_of(total, cells)) return Out{};
  Json totals = Json::object();
  totals["totalOrder"] = cells.orders;
  put_sums(totals, cells);
  // Here this is the number of groups, whereas order_totals_from_kept puts the number of orders
  // under the same name: 3 groups holding 10 orders give 3 here and 10 there.
  totals["totalGroupBy"] = static_cast<std::int64_t>(sorted.size());
  page.total = std::move(totals);
  return Out{std::move(page)};
}

Result<std::optional<Json>> order_totals_from_kept(DbConn& conn, const SaleQuery& query) {
  using namespace kept_order_cells;
  using Out = std::optional<Json>;
  auto groups = kept_groups_of(conn, query, order_type_keys());
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  Json totals = Json::object();
  std::int64_t orders = 0;
  if (!put_totals(totals, **groups, orders)) return Out{};
  totals["totalGroupBy"] = orders;
  return Out{std::move(totals)};
}

Result<std::optional<ReportPage>> time_bucket_page_from_kept(DbConn& conn, const SaleQuery& query,
                                                             const KeptBucket& bucket) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  // Kept rows are split by hour, so only offsets of whole hours can be bucketed from them: 420
  // minutes passes, 330 leaves 30 and declines. A negative offset such as -210 leaves -30, which
  // declines too.
  if (local_offset_minutes(bucket.client_gmt_offset) % 60 != 0) return Out{};
  const std::optional<OrderTerm> term = read_order_term(query.term, "timeNormal");
  if (!term) return Out{};
  const std::string column = fmt::format(R"(t."{}")", bucket.clock);
  // Both expressions take the same interval and offset, one over the kept clock text and one over
  // the clock column, so that equal times fall into equal buckets.
  const KeptOrderKeys keys{bucket_sql_expr(kept_clock_text_sql(), bucket.interval, bucket.client_gmt_offset),
                           bucket_sql_expr(column, bucket.interval, bucket.client_gmt_offset), 1,
                           R"((t."hour" IS NOT NULL))", bucket.clock};
  auto groups = kept_groups_of(conn, query, keys);
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  struct Group {
    const Json* key;
    OrderCells cells;
  };
  std::vector<Group> sorted;
  std::int64_t keyed = 0;
  for (const KeptOrderGroup& g : **groups) {
    Group row{&g.key[0], {}};
    if (!cells_of(g.sums, row.cells)) return Out{};
    // A null bucket still gets a row and its orders count in totalOrder, but it is left out of
    // totalGroupBy: two hours and a null give 2.
    if (!g.key[0].is_null()) ++keyed;
    sorted.push_back(std::move(row));
  }
  // Groups equal under the term come as the statement's sorter leaves
  // them: by the bucket, in the term's direction.
  const OrderTerm by_bucket{OrderTermKind::Key, term->ascending};
  ReportPage page = sorted_page(
      sorted, query.page,
      [&](const Group& a, const Group& b) {
        if (const int c = compare_groups(a.cells, b.cells, *term, *a.key, *b.key)) return c < 0;
        return compare_groups(a.cells, b.cells, by_bucket, *a.key, *b.key) < 0;
      },
      [](const Group& g) {
        Json row = Json::object();
        row["timeNormal"] = *g.key;
        row["totalOrder"] = g.cells.orders;
        put_sums(row, g.cells);
        return row;
      });
  if (query.page != 0) return Out{std::move(page)};
  Json totals = Json::object();
  std::int64_t orders = 0;
  if (!put_totals(totals, **groups, orders)) return Out{};
  totals["totalGroupBy"] = keyed;
  totals["totalOrder"] = orders;
  page.total = std::move(totals);
  return Out{std::move(page)};
}

}  // namespace mirel
