// The reads of the kept revenue sums: the cells of a range's whole days and
// the lines of its two edge days, added exactly per group.
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "store/day_totals.hpp"
#include "store/exact_sum.hpp"
#include "store/sqlite_sum.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

constexpr int kSums = 4;  // net, VAT, income tax, both
constexpr int kParts = static_cast<int>(kExactSumParts.size());

struct Group {
  std::optional<double> vat, tncn;
  std::int64_t orders = 0;
  std::array<ExactSum, kSums> sums{};
  std::unordered_set<std::string> edge_orders;
};

// The groups of a read, found by their rates (a few: a linear search).
struct Groups {
  KeptRevenueGrouping grouping;
  std::vector<Group> list;

  Group& of(std::optional<double> vat, std::optional<double> tncn) {
    if (grouping != KeptRevenueGrouping::ByPair) tncn.reset();
    if (grouping == KeptRevenueGrouping::Whole) vat.reset();
    for (Group& g : list)
      if (g.vat == vat && g.tncn == tncn) return g;
    list.push_back(Group{vat, tncn, 0, {}, {}});
    return list.back();
  }
};

bool read_count(const Stmt& row, int c, std::int64_t& out) {
  if (row.column_type(c) != SQLITE_INTEGER) return false;
  out = row.int64(c);
  return true;
}

// The cells of `cells` of the whole days [first, last) that meet
// `condition`: each added to its group (sums from pair cells, orders when
// `count_orders`); false when one is odd, spans while its orders count, or
// holds a sum past the integers.
Result<bool> read_cells(DbConn& conn, const std::string& shop_id, const WholeDays& days, KeptRevenueCells cells,
                        std::string_view condition, const std::vector<SqlValue>& params, bool count_orders,
                        Groups& groups) {
  std::string columns;
  for (std::string_view a : {"netAmount", "vatAmount", "tncnAmount", "taxAmount"})
    for (std::string_view part : kExactSumParts) columns += ", tl." + quote_identifier(std::string(a) + std::string(part));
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
    for (int s = 0; s < kSums; ++s) {
      std::array<std::int64_t, kParts> p{};
      for (int i = 0; i < kParts; ++i)
        if (!read_count(row, 6 + s * kParts + i, p[i])) return false;
      const std::optional<ExactSum> sum = exact_sum_of_parts(p[0], p[1], p[2], p[3], p[4]);
      if (!sum) return false;
      g.sums[s].add_scaled(*sum, 1);
    }
    return true;
  });
}

// The revenue lines of [from, to) that meet the condition, each value taken
// apart exactly, their text order ids kept per group.
Result<bool> read_edge_lines(DbConn& conn, const std::string& shop_id, const std::string& from, const std::string& to,
                             const KeptRevenueAsk& ask, Groups& groups) {
  auto st = conn.prepare(
      std::string(R"(SELECT tl."referFromId", tl."vatRate", tl."tncnRate", tl."netAmount",)"
                  R"( tl."netAmount" * (tl."vatRate" / 100.0), tl."netAmount" * (tl."tncnRate" / 100.0),)"
                  R"( tl."netAmount" * ((tl."vatRate" + tl."tncnRate") / 100.0))") +
      std::string(kRevenueLinesFrom) + std::string(ask.condition));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(make_tax_book_params(Session{shop_id, {}}, from, to, ask.params));
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> id;
    std::optional<double> vat, tncn;
    if (!read_text(row, 0, id) || !read_real(row, 1, vat) || !read_real(row, 2, tncn)) return false;
    std::array<std::optional<ExactSum>, kSums> values{};
    for (int s = 0; s < kSums; ++s) {
      std::optional<double> v;
      if (!read_real(row, 3 + s, v)) return false;
      if (!v) continue;
      values[s] = exact_value(*v);
      if (!values[s]) return false;
    }
    Group& g = groups.of(vat, tncn);
    for (int s = 0; s < kSums; ++s)
      if (values[s]) g.sums[s].add_scaled(*values[s], 1);
    if (ask.orders && id) g.edge_orders.emplace(*id);
    return true;
  });
}

}  // namespace

Result<std::optional<std::vector<KeptRevenueGroup>>> read_kept_revenue(DbConn& conn, const std::string& shop_id,
                                                                       const std::string& start,
                                                                       const std::string& end,
                                                                       const KeptRevenueAsk& ask) {
  using Out = std::optional<std::vector<KeptRevenueGroup>>;
  const std::optional<WholeDays> days = whole_days(start, end);
  if (!days) return Out();
  Groups groups{ask.grouping, {}};
  if (ask.grouping == KeptRevenueGrouping::Whole) (void)groups.of(std::nullopt, std::nullopt);
  const bool pair_orders = ask.orders == KeptRevenueCells::kPairCells;
  // Each read adds to the groups; the first that finds a row it cannot take
  // (or fails) ends the kept answer.
  Result<bool> taken = read_cells(conn, shop_id, *days, KeptRevenueCells::kPairCells, ask.condition, ask.params,
                                  pair_orders, groups);
  if (taken && *taken && ask.orders && !pair_orders)
    taken = read_cells(conn, shop_id, *days, *ask.orders, ask.orders_condition, ask.params, true, groups);
  if (taken && *taken) taken = read_edge_lines(conn, shop_id, start, days->first, ask, groups);
  if (taken && *taken) taken = read_edge_lines(conn, shop_id, days->last, end, ask, groups);
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();
  std::ranges::sort(groups.list, [](const Group& a, const Group& b) { return std::tie(a.vat, a.tncn) < std::tie(b.vat, b.tncn); });
  std::vector<KeptRevenueGroup> out;
  for (const Group& g : groups.list) {
    KeptRevenueGroup r{g.vat, g.tncn, g.orders + static_cast<std::int64_t>(g.edge_orders.size()), {}, {}, {}, {}};
    std::array<std::optional<double>*, kSums> into = {&r.net, &r.vat_tax, &r.tncn_tax, &r.total_tax};
    for (int s = 0; s < kSums; ++s) {
      const std::optional<std::optional<double>> sum = exact_sum_result(g.sums[s]);
      if (!sum) return Out();
      *into[s] = *sum;
    }
    out.push_back(std::move(r));
  }
  return Out(std::move(out));
}

}  // namespace mirel
