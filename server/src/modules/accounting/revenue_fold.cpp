#include "modules/accounting/revenue_fold.hpp"

#include <array>
#include <cstdint>
#include <string_view>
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

// The distinct order ids of a set of lines (COUNT(DISTINCT) compares texts
// by their bytes): the keyed groups of nothing, skipping the lookup for the
// id just added, as the lines of one order mostly follow each other.
class DistinctOrders {
 public:
  void add(std::string_view id) {
    if (has_last_ && id == last_) return;
    last_.assign(id);
    has_last_ = true;
    (void)ids_.position_of(id);
  }
  std::int64_t count() const { return ids_.keyed_count(); }

 private:
  struct NoSums {};
  KeyedGroups<NoSums> ids_;
  std::string last_;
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

void add_value(KbnSum& sum, const std::optional<double>& value) {
  if (value) sum.add(*value);
}

// The groups of fold_rate_groups while the lines are read: the group of
// each line by its rates as the grouping keeps them, its sums as SQLite's
// SUM adds them.
struct RateGroupsFold {
  RevenueGrouping grouping = RevenueGrouping::ByPair;
  RateSums sums = RateSums::Net;
  std::vector<RevenueGroup> groups;
  std::vector<std::array<KbnSum, kRevenueSums.size()>> totals;
  std::vector<DistinctOrders> orders;
  std::vector<std::int64_t> lines;
  std::size_t last = 0;

  std::size_t group_of(std::optional<double> vat, std::optional<double> tncn) {
    if (grouping != RevenueGrouping::ByPair) tncn.reset();
    if (grouping == RevenueGrouping::Whole) vat.reset();
    if (last < groups.size() && groups[last].vat == vat && groups[last].tncn == tncn) return last;
    last = 0;
    while (last < groups.size() && (groups[last].vat != vat || groups[last].tncn != tncn)) ++last;
    if (last == groups.size()) {
      RevenueGroup& group = groups.emplace_back();
      group.vat = vat;
      group.tncn = tncn;
      totals.emplace_back();
      orders.emplace_back();
      lines.push_back(0);
    }
    return last;
  }
  void take(const std::optional<double>& vat, const std::optional<double>& tncn,
            const std::optional<std::string_view>& id, const std::optional<double>& net) {
    const std::size_t at = group_of(vat, tncn);
    ++lines[at];
    add_value(totals[at][kNetSum], net);
    if (sums == RateSums::NetAndOrders && id) orders[at].add(*id);
    if (sums != RateSums::NetAndTaxes) return;
    add_value(totals[at][kVatSum], revenue_sum_value(kVatSum, net, vat, tncn));
    if (grouping == RevenueGrouping::ByVatRate) return;
    add_value(totals[at][kTncnSum], revenue_sum_value(kTncnSum, net, vat, tncn));
    add_value(totals[at][kTaxSum], revenue_sum_value(kTaxSum, net, vat, tncn));
  }
  // The groups in the rates' order, null first, as GROUP BY sorts them.
  std::vector<RevenueGroup> finish() {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      groups[i].lines = lines[i];
      groups[i].orders = orders[i].count();
      for (std::size_t s = 0; s < kRevenueSums.size(); ++s) groups[i].sums[s] = totals[i][s].result();
    }
    sort_revenue_groups(groups);
    return std::move(groups);
  }
};

}  // namespace

Result<std::optional<FoldedOrders>> fold_revenue_orders(DbConn& conn, const RevenueLinesQuery& lines,
                                                        std::int64_t page, bool with_statistic) {
  auto st = conn.prepare(R"(SELECT tl."time", tl."referFromId", tl."netAmount")" + lines.from +
                         std::string(kIndexOrder));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(lines.params);
  PageGroups groups(page);
  DistinctOrders orders;
  KbnSum total;
  bool page_done = false;  // a later page stops the walk once it is complete
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> time, id;
    std::optional<double> net;
    if (!read_text(row, 1, id) || !read_real(row, 2, net)) return false;
    // Once the page is complete only the statistic reads on (the time no
    // longer matters, and is a text by the condition on it).
    if (!groups.full()) {
      if (!read_text(row, 0, time) || !time) return false;
      groups.take(*time, id, net);
    } else if (!with_statistic) {
      page_done = true;
      return false;
    }
    if (!with_statistic) return true;
    if (id) orders.add(*id);
    add_value(total, net);
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken && !page_done) return std::optional<FoldedOrders>();
  FoldedOrders folded{groups.finish(), Json()};
  if (with_statistic) folded.statistic = Json{{"totalOrder", orders.count()}, {"totalNetAmount", sum_cell_json(total)}};
  return folded;
}

Result<std::optional<std::vector<RevenueGroup>>> fold_rate_groups(DbConn& conn, const RevenueLinesQuery& lines,
                                                                  RevenueGrouping grouping, RateSums sums) {
  // Only the columns the sums read: each costs the statement a step per line
  // (the income-tax rate for a pair's group or its taxes).
  const bool with_tncn =
      grouping == RevenueGrouping::ByPair || (grouping == RevenueGrouping::Whole && sums == RateSums::NetAndTaxes);
  const bool with_ids = sums == RateSums::NetAndOrders;
  auto st =
      conn.prepare(std::string(R"(SELECT tl."netAmount", tl."vatRate")") + (with_tncn ? R"(, tl."tncnRate")" : "") +
                   (with_ids ? R"(, tl."referFromId")" : "") + lines.from + std::string(kIndexOrder));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(lines.params);
  RateGroupsFold fold;
  fold.grouping = grouping;
  fold.sums = sums;
  if (grouping == RevenueGrouping::Whole) (void)fold.group_of(std::nullopt, std::nullopt);
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<double> net, vat, tncn;
    std::optional<std::string_view> id;
    if (!read_real(row, 0, net) || !read_real(row, 1, vat) || (with_tncn && !read_real(row, 2, tncn)) ||
        (with_ids && !read_text(row, with_tncn ? 3 : 2, id)))
      return false;
    fold.take(vat, tncn, id, net);
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return std::optional<std::vector<RevenueGroup>>();
  return fold.finish();
}

}  // namespace mirel
