#include "modules/report/line_groups.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/report/grouped_page.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The sums in the order of line_totals_columns (maxCreatedAt apart).
enum Sum : std::size_t { SellQ, ReturnQ, SellN, ReturnN, TotalQ, TotalN, Profit, kSums };
constexpr std::array<std::string_view, kSums> kSumNames = {"totalSellQuantity",  "totalReturnQuantity",
                                                           "totalSellNetAmount", "totalReturnNetAmount",
                                                           "totalQuantity",      "totalNetAmount",
                                                           "totalMoneyProfit"};

struct Sums {
  std::array<double, kSums> value{};
  std::array<bool, kSums> seen{};
  std::optional<std::string> max_created;
};

struct Group {
  std::optional<std::string> key;
  Sums sums;
};

// One line's values, as the statement's expressions see them.
struct Line {
  std::optional<double> quantity, net, profit;
  std::int64_t sale = 0, ret = 0, sign = -1;
};

void add_value(Sums& s, Sum which, const std::optional<double>& v, std::int64_t factor) {
  if (!v) return;
  s.value[which] += *v * static_cast<double>(factor);
  s.seen[which] = true;
}

void add_line(Sums& s, const Line& l, const std::optional<std::string_view>& created) {
  add_value(s, SellQ, l.quantity, l.sale);
  add_value(s, ReturnQ, l.quantity, l.ret);
  add_value(s, SellN, l.net, l.sale);
  add_value(s, ReturnN, l.net, l.ret);
  add_value(s, TotalQ, l.quantity, l.sign);
  add_value(s, TotalN, l.net, l.sign);
  add_value(s, Profit, l.profit, l.sign);
  if (!created) return;
  if (!s.max_created) s.max_created.emplace(*created);
  else if (*created > *s.max_created) s.max_created->assign(*created);  // keeps its buffer
}

// A REAL holding an integer, or null; false for anything else.
bool read_exact(const Stmt& st, int col, std::optional<double>& out, double& magnitude) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_FLOAT) return false;
  const double v = st.real(col);
  if (!std::isfinite(v) || std::floor(v) != v) return false;
  magnitude += std::fabs(v);
  out = v;
  return true;
}

bool read_text(const Stmt& st, int col, std::optional<std::string_view>& out) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_TEXT) return false;
  out = st.text_view(col);
  return true;
}

// The sort column and direction of an order term quoted_order_term made.
struct LineSortTerm {
  std::size_t sum = 0;
  bool ascending = false;
};
std::optional<LineSortTerm> read_sort_term(std::string_view order) {
  for (std::size_t i = 0; i < kSums; ++i)
    for (const bool asc : {true, false})
      if (order == quoted_order_term(kSumNames[i], asc ? "ASC" : "DESC")) return LineSortTerm{i, asc};
  return std::nullopt;
}

// The statement's order: the term (nulls as quoted_order_term places them),
// then the newest line first (null last); equal groups keep their order.
bool sorts_before(const Group& a, const Group& b, const LineSortTerm& term) {
  const bool an = !a.sums.seen[term.sum], bn = !b.sums.seen[term.sum];
  if (an != bn) return term.ascending ? bn : an;
  if (!an) {
    const double x = a.sums.value[term.sum], y = b.sums.value[term.sum];
    if (x != y) return term.ascending ? x < y : x > y;
  }
  const auto& ca = a.sums.max_created;
  const auto& cb = b.sums.max_created;
  if (ca.has_value() != cb.has_value()) return ca.has_value();
  return ca && *ca > *cb;
}

Json sum_json(const Sums& s, Sum which) {
  return s.seen[which] ? column_value_to_json(FieldType::Text, SqlValue{s.value[which]}) : Json();
}
Json text_json(const std::optional<std::string>& text) {
  return text ? column_value_to_json(FieldType::Text, SqlValue{*text}) : Json();
}

// The columns of line_totals_columns (or its last four), in their order.
Json sums_json(const Sums& s, LineSums which) {
  Json out = Json::object();
  if (which == LineSums::SellAndReturn)
    for (Sum sum : {SellQ, ReturnQ, SellN, ReturnN}) out[std::string(kSumNames[sum])] = sum_json(s, sum);
  out["totalQuantity"] = sum_json(s, TotalQ);
  out["totalNetAmount"] = sum_json(s, TotalN);
  out["maxCreatedAt"] = text_json(s.max_created);
  out["totalMoneyProfit"] = sum_json(s, Profit);
  return out;
}

// Group keys looked up by their bytes without a copy.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using GroupIndex = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

// The lines summed per key; false when a line does not qualify.
Result<bool> read_groups(DbConn& conn, const SaleQuery& query, std::string_view key, std::vector<Group>& groups,
                         Sums& total) {
  auto st = conn.prepare(fmt::format(R"(SELECT t."{}", t."kindOfOrder", t."quantity", t."netAmount", )"
                                     R"(t."moneyProfit", t."createdAt" FROM "SellLines" t{})",
                                     key, query.where));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  GroupIndex index;
  std::optional<std::size_t> null_group;
  double magnitude = 0;
  bool exact = true;
  for (;;) {
    auto more = st->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::optional<std::string_view> id, created;
    Line line;
    const int kind_type = st->column_type(1);
    exact = read_text(*st, 0, id) && read_text(*st, 5, created) && read_exact(*st, 2, line.quantity, magnitude) &&
            read_exact(*st, 3, line.net, magnitude) && read_exact(*st, 4, line.profit, magnitude) &&
            (kind_type == SQLITE_NULL || kind_type == SQLITE_INTEGER) && magnitude < kExactSumLimit;
    if (!exact) break;
    if (kind_type == SQLITE_INTEGER) {
      const std::int64_t kind = st->int64(1);
      line.sale = kind >= 1 ? 1 : 0;
      line.ret = kind == -1 ? 1 : 0;
      line.sign = kind >= 1 ? 1 : -1;
    }
    std::size_t at = groups.size();
    if (!id) {
      if (null_group) at = *null_group;
      else null_group = at;
    } else if (auto found = index.find(*id); found != index.end()) {
      at = found->second;
    } else {
      index.emplace(std::string(*id), at);
    }
    if (at == groups.size()) groups.push_back(Group{id ? std::optional<std::string>(*id) : std::nullopt, {}});
    add_line(groups[at].sums, line, created);
    add_line(total, line, created);
  }
  sqlite3_reset(st->raw());
  return exact;
}

}  // namespace

Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums) {
  const auto term = read_sort_term(query.order);
  if (!term || (sums == LineSums::QuantityOnly && term->sum < TotalQ)) return std::nullopt;
  std::vector<Group> groups;
  Sums total;
  auto exact = read_groups(conn, query, key, groups, total);
  if (!exact) return std::unexpected(std::move(exact.error()));
  if (!*exact) return std::nullopt;
  // The GROUP BY order (null first, then the keys' bytes), then the report's.
  std::ranges::sort(groups, [](const Group& a, const Group& b) { return a.key < b.key; });
  std::ranges::stable_sort(groups, [&](const Group& a, const Group& b) { return sorts_before(a, b, *term); });

  ReportPage page;
  const auto first = static_cast<std::size_t>(std::min<std::int64_t>(
      saturating_page_offset(query.page, kReportPageSize), static_cast<std::int64_t>(groups.size())));
  const std::size_t last = std::min(groups.size(), first + static_cast<std::size_t>(kReportPageSize));
  for (std::size_t i = first; i < last; ++i) {
    Json row = sums_json(groups[i].sums, sums);
    row[std::string(key)] = text_json(groups[i].key);
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return page;
  Json totals = sums_json(total, sums);
  totals["totalGroupBy"] = static_cast<std::int64_t>(std::ranges::count_if(groups, [](const Group& g) { return g.key.has_value(); }));
  page.total = std::move(totals);
  return page;
}

}  // namespace mirel
