#include "modules/report/order_groups.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "modules/report/memory_groups.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The sums, in the order of signed_order_totals.
constexpr std::size_t kOrderSums = 5;
constexpr std::array<std::string_view, kOrderSums> kOrderSumNames = {"totalQuantity", "totalNetAmount", "totalMoneyPay",
                                                                     "totalMoneyRemain", "totalMoneyProfit"};

struct OrderSums {
  std::int64_t orders = 0;
  std::array<KbnSum, kOrderSums> value{};
  std::optional<std::string> max_created;
  std::optional<std::int64_t> products;  // SUM(noProduct * sign), INTEGER mode
};
using OrderGroups = KeyedGroups<OrderSums>;
using OrderGroup = OrderGroups::Group;

// One order's signed terms, as the statement's expressions give them.
struct OrderTerms {
  std::array<std::optional<double>, kOrderSums> term{};
  std::optional<std::int64_t> products;
  bool counted = false;
};

// What one pass reads: the group key expression over t, the expression
// COUNT counts, and whether the creation time (maxCreatedAt) and the signed
// product count (totalProduct) are wanted.
struct OrderPass {
  std::string key_sql;
  std::string counted_sql;
  bool created = false;
  bool products = false;
};

// The order term: the group key, one of the sums, or totalOrder (a count).
struct OrderSortTerm {
  enum class By { Key, Sum, Orders } by = By::Orders;
  std::size_t sum = 0;
  bool ascending = false;
};
std::optional<OrderSortTerm> read_order_sort_term(const std::optional<SaleTerm>& term, std::string_view key_alias) {
  using By = OrderSortTerm::By;
  if (!term || !term->expression.empty()) return std::nullopt;
  const bool asc = term->ascending;
  if (term->alias == "totalOrder") return OrderSortTerm{By::Orders, 0, asc};
  if (!key_alias.empty() && term->alias == key_alias) return OrderSortTerm{By::Key, 0, asc};
  for (std::size_t i = 0; i < kOrderSums; ++i)
    if (term->alias == kOrderSumNames[i]) return OrderSortTerm{By::Sum, i, asc};
  return std::nullopt;
}

// -1, 0 or 1 as the order term places a before b.
int compare_groups(const OrderGroup& a, const OrderGroup& b, const OrderSortTerm& term) {
  switch (term.by) {
    case OrderSortTerm::By::Key: return compare_by_term(a.key, b.key, term.ascending);
    case OrderSortTerm::By::Sum:
      return compare_by_term(a.sums.value[term.sum].result(), b.sums.value[term.sum].result(), term.ascending);
    case OrderSortTerm::By::Orders: break;
  }
  return compare_by_term(std::optional(a.sums.orders), std::optional(b.sums.orders), term.ascending);
}

// Adds one order; false when the INTEGER sum of totalProduct overflows
// (the statement fails on it: the caller runs it for its error).
bool add_order(OrderSums& s, const OrderTerms& o, const std::optional<std::string_view>& created) {
  if (o.counted) ++s.orders;
  for (std::size_t i = 0; i < kOrderSums; ++i) s.value[i].add_product(o.term[i], 1);
  keep_max_text(s.max_created, created);
  if (!o.products) return true;
  if (!s.products) s.products = 0;
  return !__builtin_add_overflow(*s.products, *o.products, &*s.products);
}

// The row's signed terms (columns 1-5, and 8 for the product count); false
// when an amount is neither REAL nor null, or the product count neither
// INTEGER nor null.
bool read_terms(const Stmt& st, const OrderPass& pass, OrderTerms& o) {
  const int kind_type = st.column_type(1);
  if (kind_type != SQLITE_NULL && kind_type != SQLITE_INTEGER) return false;
  const bool sale = kind_type == SQLITE_INTEGER && st.int64(1) >= 1;
  std::optional<double> quantity, net, pay, profit;
  if (!read_real(st, 2, quantity) || !read_real(st, 3, net) || !read_real(st, 4, pay) || !read_real(st, 5, profit))
    return false;
  if (pass.products && st.column_type(8) != SQLITE_NULL) {
    if (st.column_type(8) != SQLITE_INTEGER || st.int64(8) == std::numeric_limits<std::int64_t>::min()) return false;
    o.products = sale ? st.int64(8) : -st.int64(8);
  }
  std::optional<double> remain;
  if (net && pay) remain = *net - *pay;
  if (remain && std::isnan(*remain)) remain.reset();  // SQLite's NaN is null
  o.term = {quantity, net, pay, remain, profit};
  // The statement's REAL x INTEGER product by the sign: exact.
  for (auto& term : o.term)
    if (term && !sale) *term = -*term;
  return true;
}

// The orders of `where` summed per key in one pass, in the order the
// planner reads them for these conditions (the statements' order);
// false when one does not qualify (order_groups.hpp).
Result<bool> read_order_groups(DbConn& conn, std::string_view where, const std::vector<SqlValue>& params,
                               const OrderPass& pass, OrderGroups& groups, OrderSums& total) {
  auto st = conn.prepare(fmt::format(R"(SELECT {}, t."kindOfOrder", t."noQuantity", t."netAmount", t."moneyPay", )"
                                     R"(t."moneyProfit", {}, {}, {} FROM "SellOrders" t{})",
                                     pass.key_sql, pass.created ? R"(t."createdAt")" : "NULL", pass.counted_sql,
                                     pass.products ? R"(t."noProduct")" : "NULL", where));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(params);
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> id, created;
    OrderTerms order;
    if (!(read_text(row, 0, id) && read_text(row, 6, created) && read_terms(row, pass, order))) return false;
    order.counted = row.column_type(7) != SQLITE_NULL;
    return add_order(groups.of(id), order, created) && add_order(total, order, created);
  });
}

// The five sums into `out`, in signed_order_totals' order.
void put_sums(Json& out, const OrderSums& s) {
  for (std::size_t i = 0; i < kOrderSums; ++i) out[std::string(kOrderSumNames[i])] = sum_cell_json(s.value[i]);
}

// {totalOrder, the five sums, maxCreatedAt}: the person reports' columns.
Json person_sums_json(const OrderSums& s) {
  Json out = Json::object();
  out["totalOrder"] = s.orders;
  put_sums(out, s);
  out["maxCreatedAt"] = text_cell_json(s.max_created);
  return out;
}

// The page of the sorted groups, each row made by `row_of`.
template <class RowOf>
std::vector<Json> page_rows(const std::vector<const OrderGroup*>& sorted, std::int64_t page, RowOf row_of) {
  std::vector<Json> rows;
  const auto [first, last] = report_page_bounds(page, sorted.size());
  for (std::size_t i = first; i < last; ++i) rows.push_back(row_of(*sorted[i]));
  return rows;
}

}  // namespace

Result<std::optional<ReportPage>> group_orders_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key) {
  const auto term = read_order_sort_term(query.term, "");
  if (!term) return std::nullopt;
  const OrderPass pass{fmt::format(R"(t."{}")", key), key == "employeeId" ? R"(t."employeeId")" : R"(t."orderId")",
                       true, false};
  OrderGroups groups;
  OrderSums total;
  auto qualified = read_order_groups(conn, query.where, query.params, pass, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const auto sorted = groups.sorted([&](const OrderGroup& a, const OrderGroup& b) {
    if (const int c = compare_groups(a, b, *term)) return c < 0;
    return newer_first(a.sums.max_created, b.sums.max_created);
  });
  ReportPage page{page_rows(sorted, query.page, [&](const OrderGroup& g) {
                    Json row = person_sums_json(g.sums);
                    row[std::string(key)] = text_cell_json(g.key);
                    return row;
                  }),
                  std::nullopt};
  if (query.page != 0) return page;
  Json totals = person_sums_json(total);
  totals["totalGroupBy"] = groups.keyed_count();
  page.total = std::move(totals);
  return page;
}

Result<std::optional<ReportPage>> group_time_buckets_in_memory(DbConn& conn, const SaleQuery& query,
                                                               std::string_view bucket_expr) {
  const auto term = read_order_sort_term(query.term, "timeNormal");
  if (!term) return std::nullopt;
  const OrderPass pass{std::string(bucket_expr), R"(t."orderId")", false, true};
  OrderGroups groups;
  OrderSums total;
  auto qualified = read_order_groups(conn, query.where, query.params, pass, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  // Groups equal under the term come as the statement's sorter leaves them:
  // by the bucket, in the term's direction.
  const OrderSortTerm by_bucket{OrderSortTerm::By::Key, 0, term->ascending};
  const auto sorted = groups.sorted([&](const OrderGroup& a, const OrderGroup& b) {
    if (const int c = compare_groups(a, b, *term)) return c < 0;
    return compare_groups(a, b, by_bucket) < 0;
  });
  ReportPage page{page_rows(sorted, query.page, [](const OrderGroup& g) {
                    Json row = Json::object();
                    row["timeNormal"] = text_cell_json(g.key);
                    row["totalOrder"] = g.sums.orders;
                    put_sums(row, g.sums);
                    return row;
                  }),
                  std::nullopt};
  if (query.page != 0) return page;
  Json totals = Json::object();
  totals["totalProduct"] = total.products ? Json(*total.products) : Json();
  put_sums(totals, total);
  totals["totalGroupBy"] = groups.keyed_count();
  totals["totalOrder"] = total.orders;
  page.total = std::move(totals);
  return page;
}

}  // namespace mirel
