#include "modules/report/order_groups.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "modules/report/grouped_page.hpp"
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
};
using OrderGroups = KeyedGroups<OrderSums>;

// One order's signed terms, as the statement's expressions give them.
struct OrderTerms {
  std::array<std::optional<double>, kOrderSums> term{};
  bool counted = false;
};

// The order term: one of the sums, or totalOrder (a count, never null).
struct OrderSortTerm {
  std::optional<std::size_t> sum;  // none: totalOrder
  bool ascending = false;
};
std::optional<OrderSortTerm> read_order_sort_term(std::string_view order) {
  for (const bool asc : {true, false}) {
    const std::string_view dir = asc ? "ASC" : "DESC";
    if (order == quoted_order_term("totalOrder", dir)) return OrderSortTerm{std::nullopt, asc};
    for (std::size_t i = 0; i < kOrderSums; ++i)
      if (order == quoted_order_term(kOrderSumNames[i], dir)) return OrderSortTerm{i, asc};
  }
  return std::nullopt;
}

bool order_sorts_before(const OrderSums& a, const OrderSums& b, const OrderSortTerm& term) {
  const int c = term.sum ? compare_by_term(a.value[*term.sum].result(), b.value[*term.sum].result(), term.ascending)
                         : compare_by_term(std::optional(a.orders), std::optional(b.orders), term.ascending);
  if (c != 0) return c < 0;
  return newer_first(a.max_created, b.max_created);
}

void add_order(OrderSums& s, const OrderTerms& o, const std::optional<std::string_view>& created) {
  if (o.counted) ++s.orders;
  for (std::size_t i = 0; i < kOrderSums; ++i) s.value[i].add_product(o.term[i], 1);
  keep_max_text(s.max_created, created);
}

// The row's terms, signed; false when one is no REAL integer or a sum's
// magnitudes (kept in `magnitude`) reach kExactSumLimit.
bool read_terms(const Stmt& st, OrderTerms& o, std::array<double, kOrderSums>& magnitude) {
  const int kind_type = st.column_type(1);
  if (kind_type != SQLITE_NULL && kind_type != SQLITE_INTEGER) return false;
  const double sign = kind_type == SQLITE_INTEGER && st.int64(1) >= 1 ? 1.0 : -1.0;
  std::optional<double> quantity, net, pay, profit;
  if (!read_real(st, 2, quantity) || !read_real(st, 3, net) || !read_real(st, 4, pay) || !read_real(st, 5, profit))
    return false;
  std::optional<double> remain;
  if (net && pay) remain = *net - *pay;
  o.term = {quantity, net, pay, remain, profit};
  for (std::size_t i = 0; i < kOrderSums; ++i) {
    if (!o.term[i]) continue;
    const double v = *o.term[i];
    if (!std::isfinite(v) || std::trunc(v) != v) return false;
    magnitude[i] += std::fabs(v);
    if (!(magnitude[i] < kExactSumLimit)) return false;
    o.term[i] = v * sign;
  }
  return true;
}

Result<bool> read_order_groups(DbConn& conn, const SaleQuery& query, std::string_view key, OrderGroups& groups, OrderSums& total) {
  const std::string counted = key == "employeeId" ? R"(t."employeeId")" : R"(t."orderId")";
  auto st = conn.prepare(fmt::format(R"(SELECT t."{}", t."kindOfOrder", t."noQuantity", t."netAmount", t."moneyPay", )"
                                     R"(t."moneyProfit", t."createdAt", {} FROM "SellOrders" t{})",
                                     key, counted, query.where));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  std::array<double, kOrderSums> magnitude{};
  bool qualifies = true;
  for (;;) {
    auto more = st->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::optional<std::string_view> id, created;
    OrderTerms order;
    qualifies = read_text(*st, 0, id) && read_text(*st, 6, created) && read_terms(*st, order, magnitude);
    if (!qualifies) break;
    order.counted = st->column_type(7) != SQLITE_NULL;
    add_order(groups.of(id), order, created);
    add_order(total, order, created);
  }
  sqlite3_reset(st->raw());
  return qualifies;
}

Json order_sum_json(const KbnSum& s) {
  const std::optional<double> v = s.result();
  return v ? column_value_to_json(FieldType::Text, SqlValue{*v}) : Json();
}

// {totalOrder, the five sums, maxCreatedAt} in the statement's column order.
Json order_sums_json(const OrderSums& s) {
  Json out = Json::object();
  out["totalOrder"] = s.orders;
  for (std::size_t i = 0; i < kOrderSums; ++i) out[std::string(kOrderSumNames[i])] = order_sum_json(s.value[i]);
  out["maxCreatedAt"] = s.max_created ? column_value_to_json(FieldType::Text, SqlValue{*s.max_created}) : Json();
  return out;
}

}  // namespace

Result<std::optional<ReportPage>> group_orders_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key) {
  const auto term = read_order_sort_term(query.order);
  if (!term) return std::nullopt;
  OrderGroups groups;
  OrderSums total;
  auto qualified = read_order_groups(conn, query, key, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const auto& sorted = groups.sorted([&](const OrderSums& a, const OrderSums& b) { return order_sorts_before(a, b, *term); });
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = order_sums_json(sorted[i].sums);
    row[std::string(key)] = sorted[i].key ? column_value_to_json(FieldType::Text, SqlValue{*sorted[i].key}) : Json();
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return page;
  Json totals = order_sums_json(total);
  totals["totalGroupBy"] = groups.keyed_count();
  page.total = std::move(totals);
  return page;
}

}  // namespace mirel
