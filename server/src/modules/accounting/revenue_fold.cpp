#include "modules/accounting/revenue_fold.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kFoldPageSize = 20;

// The order the covering index gives the quarter's lines in without a sort
// (shopId and taxMoney are fixed by the condition); within one time and
// order id the lines keep the index's order, as they reach the statements'
// groups.
constexpr std::string_view kIndexOrder = R"( ORDER BY tl."time", tl."referFromId")";

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The distinct order ids of a set of lines, compared by their bytes as
// COUNT(DISTINCT) compares texts.
class DistinctOrders {
 public:
  void add(std::string_view id) {
    if (has_last_ && id == last_) return;  // the lines of one order mostly follow each other
    auto found = ids_.find(id);
    if (found == ids_.end()) found = ids_.emplace(id).first;
    last_ = *found;  // the set's nodes stay where they are
    has_last_ = true;
  }
  std::int64_t count() const { return static_cast<std::int64_t>(ids_.size()); }

 private:
  std::unordered_set<std::string, TextHash, std::equal_to<>> ids_;
  std::string_view last_;
  bool has_last_ = false;
};

// The (order, time) groups of lines read by time, then order id (null
// first), numbered in the statement's order (a time's null group after its
// other groups), keeping those that fall on the page.
class PageGroups {
 public:
  explicit PageGroups(std::int64_t page) : first_(saturating_page_offset(page, kFoldPageSize)) {}

  void take(std::string_view time, const std::optional<std::string_view>& id, const std::optional<double>& net) {
    if (!has_time_ || time != time_) {
      close_time();
      time_.assign(time);
      has_time_ = true;
    }
    if (!id) {
      null_open_ = true;
      if (net) null_sum_.add(*net);
      return;
    }
    if (!open_ || *id != id_) {
      close_group();
      id_.assign(*id);
      open_ = true;
    }
    if (net) sum_.add(*net);
  }
  // Whether every group of the page is complete.
  bool full() const { return numbered_ >= first_ && numbered_ - first_ >= kFoldPageSize; }
  // The page's rows once the lines have ended.
  std::vector<Json> finish() {
    close_time();
    return std::move(rows_);
  }

 private:
  void close_group() {
    if (open_) number(id_, sum_);
    open_ = false;
    sum_ = KbnSum{};
  }
  void close_time() {
    close_group();
    if (null_open_) number(std::nullopt, null_sum_);
    null_open_ = false;
    null_sum_ = KbnSum{};
  }
  void number(const std::optional<std::string>& id, const KbnSum& sum) {
    if (numbered_ >= first_ && numbered_ - first_ < kFoldPageSize)
      rows_.push_back(Json{{"orderId", id ? column_value_to_json(FieldType::Text, SqlValue{*id}) : Json()},
                           {"time", column_value_to_json(FieldType::Text, SqlValue{time_})},
                           {"totalNetAmount", sum_cell_json(sum)}});
    ++numbered_;
  }

  std::int64_t first_;
  std::int64_t numbered_ = 0;
  std::vector<Json> rows_;
  std::string time_, id_;
  bool has_time_ = false, open_ = false, null_open_ = false;
  KbnSum sum_, null_sum_;
};

// SQLite's arithmetic on REAL operands: null in gives null, and so does a
// result that is NaN. volatile: each result is rounded to a double.
std::optional<double> sql_times(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  volatile double r = *a * *b;
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}
std::optional<double> sql_plus(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  volatile double r = *a + *b;
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}
// rate / 100.0
std::optional<double> sql_percent(const std::optional<double>& rate) {
  if (!rate) return std::nullopt;
  volatile double r = *rate / 100.0;
  return std::isnan(r) ? std::nullopt : std::optional<double>(r);
}
void add_value(KbnSum& sum, const std::optional<double>& value) {
  if (value) sum.add(*value);
}

// The groups of rate_groups' fold while the lines are read.
struct RateGroupsFold {
  RateGrouping grouping = RateGrouping::ByPair;
  bool count_orders = false;
  std::vector<RateGroup> groups;
  std::vector<DistinctOrders> orders;
  std::size_t last = 0;

  void take(const std::optional<double>& vat, const std::optional<double>& tncn,
            const std::optional<std::string_view>& id, const std::optional<double>& net) {
    const std::optional<double> key_tncn = grouping == RateGrouping::ByPair ? tncn : std::nullopt;
    if (last >= groups.size() || groups[last].vat != vat || groups[last].tncn != key_tncn) {
      last = 0;
      while (last < groups.size() && (groups[last].vat != vat || groups[last].tncn != key_tncn)) ++last;
      if (last == groups.size()) {
        RateGroup group;
        group.vat = vat;
        group.tncn = key_tncn;
        groups.push_back(group);
        orders.emplace_back();
      }
    }
    RateGroup& group = groups[last];
    if (count_orders && id) orders[last].add(*id);
    add_value(group.net, net);
    add_value(group.vat_tax, sql_times(net, sql_percent(vat)));
    if (grouping == RateGrouping::ByVatRate) return;
    add_value(group.tncn_tax, sql_times(net, sql_percent(tncn)));
    add_value(group.total_tax, sql_times(net, sql_percent(sql_plus(vat, tncn))));
  }
  // The groups in the rates' order, null first, as GROUP BY sorts them.
  std::vector<RateGroup> finish() {
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].orders = orders[i].count();
    std::ranges::sort(groups, [](const RateGroup& a, const RateGroup& b) {
      return std::tie(a.vat, a.tncn) < std::tie(b.vat, b.tncn);
    });
    return std::move(groups);
  }
};

}  // namespace

Result<std::optional<FoldedOrders>> fold_revenue_orders(DbConn& conn, const RevenueLinesQuery& lines,
                                                        std::int64_t page) {
  auto st = conn.prepare(R"(SELECT tl."time", tl."referFromId", tl."netAmount")" + lines.from +
                         std::string(kIndexOrder));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(lines.params);
  PageGroups groups(page);
  DistinctOrders orders;
  KbnSum total;
  for (;;) {
    auto more = st->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::optional<std::string_view> time, id;
    std::optional<double> net;
    if (!read_text(*st, 0, time) || !time || !read_text(*st, 1, id) || !read_real(*st, 2, net))
      return std::optional<FoldedOrders>();
    groups.take(*time, id, net);
    if (page != 0) {
      if (groups.full()) break;
      continue;
    }
    if (id) orders.add(*id);
    add_value(total, net);
  }
  FoldedOrders folded{groups.finish(), Json()};
  if (page == 0) folded.statistic = Json{{"totalOrder", orders.count()}, {"totalNetAmount", sum_cell_json(total)}};
  return folded;
}

Result<std::optional<std::vector<RateGroup>>> fold_rate_groups(DbConn& conn, const RevenueLinesQuery& lines,
                                                               RateGrouping grouping, bool count_orders) {
  auto st = conn.prepare(R"(SELECT tl."vatRate", tl."tncnRate", tl."referFromId", tl."netAmount")" + lines.from +
                         std::string(kIndexOrder));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(lines.params);
  RateGroupsFold fold;
  fold.grouping = grouping;
  fold.count_orders = count_orders;
  for (;;) {
    auto more = st->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::optional<double> vat, tncn, net;
    std::optional<std::string_view> id;
    if (!read_real(*st, 0, vat) || (grouping == RateGrouping::ByPair && !read_real(*st, 1, tncn)) ||
        !read_text(*st, 2, id) || !read_real(*st, 3, net))
      return std::optional<std::vector<RateGroup>>();
    fold.take(vat, tncn, id, net);
  }
  return fold.finish();
}

Json rate_cell_json(const std::optional<double>& rate) {
  return rate ? column_value_to_json(FieldType::Text, SqlValue{*rate}) : Json();
}

}  // namespace mirel
