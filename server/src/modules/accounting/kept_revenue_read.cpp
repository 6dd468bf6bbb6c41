// The reads of the kept revenue sums: the cells of the days a range's day
// plan keeps (store/kept_table.hpp) and the lines of its edge days' spans,
// added to them or taken off, exactly per group.
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "store/exact_sum.hpp"
#include "store/kept_table.hpp"
#include "store/sqlite_sum.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

constexpr std::size_t kSums = kRevenueSums.size();

struct Group {
  std::optional<double> vat, tncn;
  std::int64_t lines = 0;
  std::int64_t orders = 0;
  std::array<ExactSum, kSums> sums{};
  std::unordered_set<std::string> edge_orders;
  // The text order ids of lines taken off, with the day whose cell counted
  // them.
  std::set<std::pair<std::string, std::string>> taken_orders;
};

// The groups of a read, found by their rates (a few: a linear search).
struct Groups {
  RevenueGrouping grouping;
  std::vector<Group> list;

  Group& of(std::optional<double> vat, std::optional<double> tncn) {
    if (Group* g = find(vat, tncn)) return *g;
    if (grouping != RevenueGrouping::ByPair) tncn.reset();
    if (grouping == RevenueGrouping::Whole) vat.reset();
    list.push_back(Group{vat, tncn, 0, 0, {}, {}, {}});
    return list.back();
  }
  Group* find(std::optional<double> vat, std::optional<double> tncn) {
    if (grouping != RevenueGrouping::ByPair) tncn.reset();
    if (grouping == RevenueGrouping::Whole) vat.reset();
    for (Group& g : list)
      if (g.vat == vat && g.tncn == tncn) return &g;
    return nullptr;
  }
};

bool read_count(const Stmt& row, int c, std::int64_t& out) {
  if (row.column_type(c) != SQLITE_INTEGER) return false;
  out = row.int64(c);
  return true;
}

// The cells of `cells` of the days [first, last) that meet
// `condition`: each added to its group (sums from pair cells, orders when
// `count_orders`); false when one is odd, spans while its orders count, or
// holds a sum past the integers.
Result<bool> read_cells(DbConn& conn, const std::string& shop_id, const DayPlan& days, KeptRevenueCells cells,
                        std::string_view condition, const std::vector<SqlValue>& params, bool count_orders,
                        Groups& groups) {
  std::string columns;
  for (const std::string& part : exact_part_names(kRevenueSumColumns)) columns += ", tl." + part;
  auto st = conn.prepare(fmt::format(
      "SELECT tl.\"vatRate\", tl.\"tncnRate\", tl.\"n\", tl.\"odd\", tl.\"orders\", tl.\"spanning\"{} FROM {} tl WHERE "
      "tl.\"shopId\" = ? AND tl.\"kind\" = ? AND tl.\"time\" >= ? AND tl.\"time\" < ? {}",
      columns, quote_identifier(kKeptRevenueSumsName), condition));
  if (!st) return std::unexpected(std::move(st.error()));
  std::vector<SqlValue> values{shop_id, static_cast<std::int64_t>(cells), days.first, days.last};
  values.insert(values.end(), params.begin(), params.end());
  st->bind_all(values);
  const bool sums = cells == KeptRevenueCells::kPairCells;
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<double> vat, tncn;
    std::int64_t n = 0, odd = 0, orders = 0, spanning = 0;
    if (!read_real(row, 0, vat) || !read_real(row, 1, tncn) || !read_count(row, 2, n) || !read_count(row, 3, odd) ||
        !read_count(row, 4, orders) || !read_count(row, 5, spanning) || odd != 0 || (count_orders && spanning != 0))
      return false;
    Group& g = groups.of(vat, tncn);
    if (count_orders) g.orders += orders;
    if (!sums) return true;
    g.lines += n;
    std::array<ExactSum, kSums> parts{};
    if (!read_exact_parts(row, 6, parts)) return false;
    for (std::size_t i = 0; i < kSums; ++i) g.sums[i].add_scaled(parts[i], 1);
    return true;
  });
}

// The revenue lines of the span [from, to) that meet the condition, each
// value taken apart exactly, added or (sign -1) taken off; the text order
// ids of added lines kept per group.
Result<bool> read_span_lines(DbConn& conn, const std::string& shop_id, const DaySpan& span, const KeptRevenueAsk& ask,
                             Groups& groups) {
  if (!span.from_inclusive || span.to_inclusive) return false;  // kRevenueLinesFrom's range is [from, to)
  std::string sums;
  for (std::size_t i = 0; i < kSums; ++i) sums += ", " + revenue_sum_sql(static_cast<RevenueSum>(i), "tl.");
  auto st = conn.prepare(R"(SELECT tl."referFromId", tl."vatRate", tl."tncnRate")" + sums +
                         std::string(kRevenueLinesFrom) + std::string(ask.condition));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(make_tax_book_params(Session{shop_id, {}}, span.from, span.to, ask.params));
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> id;
    std::optional<double> vat, tncn;
    if (!read_text(row, 0, id) || !read_real(row, 1, vat) || !read_real(row, 2, tncn)) return false;
    std::array<ExactSum, kSums> values{};
    if (!read_exact_amounts(row, 3, values)) return false;
    Group& g = groups.of(vat, tncn);
    g.lines += span.sign;
    for (std::size_t s = 0; s < kSums; ++s) {
      // Taken off: the units and the count negated, the magnitude added
      // (still a bound of the sums' errors).
      if (span.sign < 0) values[s].units = -values[s].units, values[s].count = -values[s].count;
      g.sums[s].add_scaled(values[s], 1);
    }
    if (ask.orders && id) {
      if (span.sign > 0)
        g.edge_orders.emplace(*id);
      else
        g.taken_orders.emplace(span.from.substr(0, 10), *id);
    }
    return true;
  });
}

// Takes off the orders each group's cells counted on a day that lost lines
// to a span taken off and that have no line of the group left on that
// day's part inside the range (an order's lines of a cell lie on one day:
// the cells that span were refused). Each such order's lines inside are
// looked up on the order's own index.
Result<bool> take_off_orders_outside(DbConn& conn, const std::string& shop_id, const DayPlan& plan,
                                     const KeptRevenueAsk& ask, Groups& groups) {
  std::map<std::pair<std::string, std::string>, std::vector<Group*>> taken;
  for (Group& g : groups.list)
    for (const auto& order : g.taken_orders) taken[order].push_back(&g);
  if (taken.empty()) return true;
  constexpr std::string_view kFrom = R"( FROM "TaxLines" tl WHERE)";
  if (!kRevenueLinesFrom.starts_with(kFrom)) return false;
  auto st = conn.prepare(fmt::format(R"(SELECT tl."vatRate", tl."tncnRate" FROM "TaxLines" tl INDEXED BY {} WHERE )"
                                     R"(tl."referFromId" = ? AND{}{})",
                                     quote_identifier(kKeptRevenueOrderLinesIndex),
                                     kRevenueLinesFrom.substr(kFrom.size()), ask.condition));
  if (!st) return std::unexpected(std::move(st.error()));
  for (const auto& [order, counted] : taken) {
    const DaySpan inside = plan.inside_of(order.first);
    std::vector<SqlValue> values{order.second};
    for (SqlValue& v : make_tax_book_params(Session{shop_id, {}}, inside.from, inside.to, ask.params))
      values.push_back(std::move(v));
    st->bind_all(values);
    std::vector<const Group*> kept;
    Result<bool> read = take_every_row(*st, [&](Stmt& row) {
      std::optional<double> vat, tncn;
      if (!read_real(row, 0, vat) || !read_real(row, 1, tncn)) return false;
      if (const Group* g = groups.find(vat, tncn)) kept.push_back(g);
      return true;
    });
    if (!read || !*read) return read;
    for (Group* g : counted)
      if (std::ranges::find(kept, g) == kept.end()) --g->orders;
  }
  return true;
}

}  // namespace

Result<std::optional<std::vector<RevenueGroup>>> read_kept_revenue(DbConn& conn, const std::string& shop_id,
                                                                   const std::string& start, const std::string& end,
                                                                   const KeptRevenueAsk& ask) {
  using Out = std::optional<std::vector<RevenueGroup>>;
  const std::optional<DayPlan> days = day_plan(start, end, RangeEnd::Exclusive);
  if (!days) return Out();
  Groups groups{ask.grouping, {}};
  if (ask.grouping == RevenueGrouping::Whole) (void)groups.of(std::nullopt, std::nullopt);
  const bool pair_orders = ask.orders == KeptRevenueCells::kPairCells;
  // Each read adds to the groups; the first that finds a row it cannot take
  // (or fails) ends the kept answer.
  Result<bool> taken = read_cells(conn, shop_id, *days, KeptRevenueCells::kPairCells, ask.condition, ask.params,
                                  pair_orders, groups);
  if (taken && *taken && ask.orders && !pair_orders)
    taken = read_cells(conn, shop_id, *days, *ask.orders, ask.orders_condition, ask.params, true, groups);
  for (const DaySpan& span : days->spans)
    if (taken && *taken) taken = read_span_lines(conn, shop_id, span, ask, groups);
  if (taken && *taken && ask.orders) taken = take_off_orders_outside(conn, shop_id, *days, ask, groups);
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();
  // A rate pair whose lines all lay outside the range is no group of it.
  if (std::ranges::any_of(groups.list, [](const Group& g) { return g.lines < 0 || g.orders < 0; })) return Out();
  if (days->subtracts() && ask.grouping != RevenueGrouping::Whole)
    std::erase_if(groups.list, [](const Group& g) { return g.lines == 0; });
  std::vector<RevenueGroup> out;
  for (const Group& g : groups.list) {
    RevenueGroup& r = out.emplace_back();
    r.vat = g.vat;
    r.tncn = g.tncn;
    r.lines = g.lines;
    r.orders = g.orders + static_cast<std::int64_t>(g.edge_orders.size());
    for (std::size_t s = 0; s < kSums; ++s) {
      const SumAnswer sum = exact_sum_result(g.sums[s]);
      if (!sum.certain()) return Out();
      r.sums[s] = sum.sum();
    }
  }
  sort_revenue_groups(out);
  return Out(std::move(out));
}

}  // namespace mirel
