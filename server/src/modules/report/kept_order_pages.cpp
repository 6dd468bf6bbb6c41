#include "modules/report/kept_order_pages.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "modules/report/kept_order_sums.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/time_filters.hpp"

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

// The order term quoted_order_term made of the key `key_alias` (sum -2),
// totalOrder (sum -1), totalCustomer where `customers` (sum -3) or a sum.
struct OrderTerm {
  int sum = -1;
  bool ascending = false;
};
std::optional<OrderTerm> read_order_term(std::string_view order, std::string_view key_alias = "",
                                         bool customers = false) {
  for (const bool asc : {true, false}) {
    if (customers && order == quoted_order_term("totalCustomer", asc ? "ASC" : "DESC")) return OrderTerm{-3, asc};
    if (!key_alias.empty() && order == quoted_order_term(key_alias, asc ? "ASC" : "DESC")) return OrderTerm{-2, asc};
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

std::optional<Json> key_of(const Json& cell) {
  if (cell.is_null()) return std::nullopt;
  return cell;
}

// The statement's order of two groups under the term; 0 a tie.
int compare_groups(const OrderCells& a, const OrderCells& b, const OrderTerm& term, const Json& a_key = {},
                   const Json& b_key = {}) {
  if (term.sum == -2) return compare_by_term(key_of(a_key), key_of(b_key), term.ascending);
  if (term.sum == -3) return compare_by_term(std::optional(a.customers), std::optional(b.customers), term.ascending);
  if (term.sum < 0)
    return compare_by_term(std::optional(a.orders), std::optional(b.orders), term.ascending);
  const auto i = static_cast<std::size_t>(term.sum);
  return compare_by_term(cell_number(a.sums[i]), cell_number(b.sums[i]), term.ascending);
}

KeptOrderKeys order_type_keys() {
  return {R"(t."kindOfOrder", t."orderType")", R"(t."kindOfOrder", t."orderType")", 2};
}

// The order totals of every group: {totalProduct, the five sums}, and the
// orders; false when a sum is not certain.
bool put_totals(Json& totals, const std::vector<KeptOrderGroup>& groups, std::int64_t& orders) {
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
  const std::optional<OrderTerm> term = read_order_term(query.order);
  if (!term) return Out{};
  auto groups = read_kept_order_groups(conn, {query.where, query.params}, order_type_keys());
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Out{};
  struct Group {
    const KeptOrderGroup* kept;
    OrderCells cells;
  };
  std::vector<Group> sorted;
  KeptOrderSums total;
  for (const KeptOrderGroup& g : **groups) {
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
    row["kindOfOrder"] = sorted[i].kept->key[0];
    row["orderType"] = sorted[i].kept->key[1];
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
  auto groups = read_kept_order_groups(conn, {query.where, query.params}, order_type_keys());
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
  if (local_offset_minutes(bucket.client_gmt_offset) % 60 != 0) return Out{};
  const std::optional<OrderTerm> term = read_order_term(query.order, "timeNormal");
  if (!term) return Out{};
  const std::string column = fmt::format(R"(t."{}")", bucket.clock);
  const KeptOrderKeys keys{bucket_sql_expr(kept_clock_text_sql(), bucket.interval, bucket.client_gmt_offset),
                           bucket_sql_expr(column, bucket.interval, bucket.client_gmt_offset), 1,
                           R"((t."hour" IS NOT NULL))", bucket.clock};
  auto groups = read_kept_order_groups(conn, {query.where, query.params}, keys);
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
    if (!g.key[0].is_null()) ++keyed;
    sorted.push_back(std::move(row));
  }
  // Groups equal under the term come as the statement's sorter leaves
  // them: by the bucket, in the term's direction.
  const OrderTerm by_bucket{-2, term->ascending};
  std::ranges::stable_sort(sorted, [&](const Group& a, const Group& b) {
    if (const int c = compare_groups(a.cells, b.cells, *term, *a.key, *b.key)) return c < 0;
    return compare_groups(a.cells, b.cells, by_bucket, *a.key, *b.key) < 0;
  });
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = Json::object();
    row["timeNormal"] = *sorted[i].key;
    row["totalOrder"] = sorted[i].cells.orders;
    put_sums(row, sorted[i].cells);
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return Out{std::move(page)};
  Json totals = Json::object();
  std::int64_t orders = 0;
  if (!put_totals(totals, **groups, orders)) return Out{};
  totals["totalGroupBy"] = keyed;
  totals["totalOrder"] = orders;
  page.total = std::move(totals);
  return Out{std::move(page)};
}

namespace kept_order_cells {

// The orders of the range per (shopId, contactId), from one read on the
// covering index; false when a value is not one the exact sums take.
struct CustomerOrders {
  std::string shop, contact;
  KeptOrderSums sums;
};
Result<bool> read_customer_orders(DbConn& conn, const SaleQuery& query, std::vector<CustomerOrders>& out) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."shopId", t."contactId", t."kindOfOrder", t."orderId", t."noQuantity", t."netAmount", t."moneyPay", )"
      R"(t."netAmount" - t."moneyPay", t."moneyProfit" FROM "SellOrders" t{} AND t."contactId" IS NOT NULL)",
      query.where));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  return take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_TEXT) return false;
    KindFactors kind;
    if (!read_kind_factors(row, 2, kind)) return false;
    KeptOrderSums sums{row.column_type(3) == SQLITE_NULL ? 0 : 1, 0, 0, {}};
    if (!read_exact_amounts(row, 4, sums.amounts)) return false;
    auto key = std::make_pair(std::string(row.text_view(0)), std::string(row.text_view(1)));
    auto [it, added] = at.try_emplace(key, out.size());
    if (added) out.push_back({std::move(key.first), std::move(key.second), {}});
    out[it->second].sums.add(sums, kind.sign);
    return true;
  });
}

// Each customer's group from the contact book: (shopId, contactId) -> its
// group cell; false when a contact row is doubled or its group is no
// text, integer or null.
Result<bool> read_customer_groups(DbConn& conn, const std::vector<CustomerOrders>& customers,
                                  std::map<std::pair<std::string, std::string>, Json>& group_of) {
  Json ids = Json::array();
  for (const CustomerOrders& c : customers) ids.push_back(c.contact);
  auto st = conn.prepare(
      R"(SELECT "shopId", "contactId", "groupId" FROM "Contacts" WHERE "contactId" IN (SELECT "value" FROM json_each(?)))");
  if (!st) return std::unexpected(std::move(st.error()));
  const std::string bound = ids.dump();
  st->bind_static(1, bound);
  return take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_TEXT) return true;  // never joined
    Json group;
    switch (row.column_type(2)) {
      case SQLITE_NULL: break;
      case SQLITE_INTEGER: group = row.int64(2); break;
      case SQLITE_TEXT: group = std::string(row.text_view(2)); break;
      default: return false;
    }
    return group_of.try_emplace({std::string(row.text_view(0)), std::string(row.text_view(1))}, std::move(group))
        .second;
  });
}

}  // namespace kept_order_cells

Result<std::optional<ReportPage>> group_contact_page_in_memory(DbConn& conn, const SaleQuery& query,
                                                               bool count_groups) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  const std::optional<OrderTerm> term = read_order_term(query.order, "", true);
  if (!term || !query.where.starts_with(" WHERE ")) return Out{};
  std::vector<CustomerOrders> customers;
  auto read = read_customer_orders(conn, query, customers);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return Out{};
  std::map<std::pair<std::string, std::string>, Json> group_of;
  auto groups_read = read_customer_groups(conn, customers, group_of);
  if (!groups_read) return std::unexpected(std::move(groups_read.error()));
  if (!*groups_read) return Out{};
  struct Group {
    KeptOrderSums sums;
    std::set<std::string> contacts;
  };
  std::map<Json, Group> groups;
  KeptOrderSums total;
  std::set<std::string> contacts;
  for (const CustomerOrders& c : customers) {
    auto group = group_of.find({c.shop, c.contact});
    if (group == group_of.end()) continue;  // no contact row: the join drops its orders
    Group& g = groups[group->second];
    g.sums.add(c.sums, 1);
    g.contacts.insert(c.contact);
    total.add(c.sums, 1);
    contacts.insert(c.contact);
  }
  struct Row {
    const Json* group;
    OrderCells cells;
  };
  std::vector<Row> sorted;
  std::int64_t named = 0;
  for (const auto& [group, g] : groups) {
    Row row{&group, {}};
    if (!cells_of(g.sums, row.cells)) return Out{};
    row.cells.customers = static_cast<std::int64_t>(g.contacts.size());
    if (!group.is_null()) ++named;
    sorted.push_back(std::move(row));
  }
  // Then by groupId DESC NULLS FIRST, as the statement orders ties.
  const OrderTerm by_group{-2, false};
  std::ranges::sort(sorted, [&](const Row& a, const Row& b) {
    if (const int c = compare_groups(a.cells, b.cells, *term, *a.group, *b.group)) return c < 0;
    return compare_groups(a.cells, b.cells, by_group, *a.group, *b.group) < 0;
  });
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = Json::object();
    row["totalCustomer"] = sorted[i].cells.customers;
    row["totalOrder"] = sorted[i].cells.orders;
    put_sums(row, sorted[i].cells);
    row["groupId"] = *sorted[i].group;
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return Out{std::move(page)};
  OrderCells cells;
  if (!cells_of(total, cells)) return Out{};
  Json totals = Json::object();
  totals["totalCustomer"] = static_cast<std::int64_t>(contacts.size());
  totals["totalOrder"] = cells.orders;
  put_sums(totals, cells);
  if (count_groups) totals["totalGroupBy"] = named;
  page.total = std::move(totals);
  return Out{std::move(page)};
}

}  // namespace mirel
