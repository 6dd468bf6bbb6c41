#include "modules/report/line_groups.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/report/memory_groups.hpp"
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
  std::array<KbnSum, kSums> value{};
  std::optional<std::string> max_created;
};

using Groups = KeyedGroups<Sums>;
using Group = Groups::Group;

// One line's values, as the statement's expressions see them.
struct Line {
  std::optional<double> quantity, net, profit;
  KindFactors kind;
};

void add_value(Sums& s, Sum which, const std::optional<double>& v, std::int64_t factor) {
  s.value[which].add_product(v, factor);
}

// Adds the line to every sum of `s` (maxCreatedAt apart: a maximum does not
// depend on the order, so it is kept as the lines are read).
void add_line(Sums& s, const Line& l) {
  add_value(s, SellQ, l.quantity, l.kind.in);
  add_value(s, ReturnQ, l.quantity, l.kind.ret);
  add_value(s, SellN, l.net, l.kind.in);
  add_value(s, ReturnN, l.net, l.kind.ret);
  add_value(s, TotalQ, l.quantity, l.kind.sign);
  add_value(s, TotalN, l.net, l.kind.sign);
  add_value(s, Profit, l.profit, l.kind.sign);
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
bool sorts_before(const Sums& a, const Sums& b, const LineSortTerm& term) {
  if (int c = compare_by_term(a.value[term.sum].result(), b.value[term.sum].result(), term.ascending)) return c < 0;
  return newer_first(a.max_created, b.max_created);
}

Json sum_json(const Sums& s, Sum which) { return sum_cell_json(s.value[which]); }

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

// The covering index of the line reports, declared on SellLines in
// models.json (a plan test holds the name).
constexpr std::string_view kCoveringIndexedLines =
    R"("SellLines" t INDEXED BY "SellLines_shopId_time_orderStatus_kindOfOrder_productId_employeeId_contactId_)"
    R"(quantity_netAmount_moneyProfit_createdAt")";

// The completed lines' partial index: narrower than the covering one (no
// person columns), so a year of lines is fewer pages to read. Only a
// statement that states its condition as written here reads it (no other
// statement does).
const std::string kCompletedLines = fmt::format(R"("SellLines" t INDEXED BY "{}")", kCompletedLinesIndexName);
const std::string kCompletedCondition = fmt::format(" AND ({})", completed_lines_condition("t."));

// Whether the query's lines are all on the completed lines' index and it
// holds every column the read names: the lines per product (not per
// employee) of statuses 5 and 7 alone, with no person condition.
bool on_completed_lines(const SaleQuery& query, std::string_view key) {
  const auto completed = [](std::int64_t s) { return s == kOrderCompleted || s == kOrderReturned; };
  return key == "productId" && query.range_column == "time" && !query.where.empty() && !query.line_statuses.empty() &&
         std::ranges::all_of(query.line_statuses, completed);
}

// A line read, waiting for the end of its run of equal range times.
struct RunLine {
  std::int64_t rowid = 0;
  std::size_t group = 0;
  Line line;
};

// The lines of one range time, summed in the former statements' order once
// the run is complete: an index gives equal times in its own column order,
// the former statements met them by rowid.
class TimeRun {
 public:
  // Adds the waiting lines when `time` starts a new run.
  void begin(std::string_view time, Groups& groups, Sums& total) {
    if (time == time_) return;
    finish(groups, total);
    time_.assign(time);
  }
  void push(RunLine line) { lines_.push_back(line); }
  // Adds the waiting lines by rowid (unique within a table).
  void finish(Groups& groups, Sums& total) {
    std::ranges::sort(lines_, {}, &RunLine::rowid);
    for (const RunLine& l : lines_) {
      add_line(groups.at(l.group), l.line);
      add_line(total, l.line);
    }
    lines_.clear();
  }

 private:
  std::string time_;
  std::vector<RunLine> lines_;
};

// One row of read_groups' statement into `out` (the texts as views of the
// row, valid until the next step); false when a value is not one the
// in-memory sums take.
bool read_line(const Stmt& row, RunLine& out, std::optional<std::string_view>& time,
               std::optional<std::string_view>& id, std::optional<std::string_view>& created) {
  if (!(row.column_type(0) == SQLITE_INTEGER && read_text(row, 1, time) && time && read_text(row, 2, id) &&
        read_kind_factors(row, 3, out.line.kind) && read_real(row, 4, out.line.quantity) &&
        read_real(row, 5, out.line.net) && read_real(row, 6, out.line.profit) && read_text(row, 7, created)))
    return false;
  out.rowid = row.int64(0);
  return true;
}

// The lines summed per key in the order the former statements read them,
// the (shopId, range column) index order: by that column, then by rowid.
// The statement asks for the range column's order alone, which the index it
// reads gives without a sort; each run of equal times is put in rowid order
// here. False when a line does not qualify.
Result<bool> read_groups(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total) {
  // A range of "time" reads the completed lines' index or the covering
  // one; "changeStatusTime" its own.
  const bool completed = on_completed_lines(query, key);
  const std::string_view from = completed                     ? std::string_view(kCompletedLines)
                                : query.range_column == "time" ? kCoveringIndexedLines
                                                               : R"("SellLines" t)";
  auto st = conn.prepare(fmt::format(R"(SELECT t.rowid, t."{}", t."{}", t."kindOfOrder", t."quantity", )"
                                     R"(t."netAmount", t."moneyProfit", t."createdAt" FROM {}{}{} ORDER BY t."{}")",
                                     query.range_column, key, from, query.where,
                                     completed ? std::string_view(kCompletedCondition) : "", query.range_column));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  TimeRun run;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> time, id, created;
    RunLine line;
    if (!read_line(row, line, time, id, created)) return false;
    run.begin(*time, groups, total);
    line.group = groups.position_of(id);
    keep_max_text(groups.at(line.group).max_created, created);
    keep_max_text(total.max_created, created);
    run.push(line);
    return true;
  });
  if (taken && *taken) run.finish(groups, total);
  return taken;
}

}  // namespace

Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums) {
  const auto term = read_sort_term(query.order);
  if (query.range_column.empty() || !term || (sums == LineSums::QuantityOnly && term->sum < TotalQ))
    return std::nullopt;
  Groups groups;
  Sums total;
  auto qualified = read_groups(conn, query, key, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const std::vector<const Group*> sorted =
      groups.sorted([&](const Group& a, const Group& b) { return sorts_before(a.sums, b.sums, *term); });

  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i) {
    Json row = sums_json(sorted[i]->sums, sums);
    row[std::string(key)] = text_cell_json(sorted[i]->key);
    page.rows.push_back(std::move(row));
  }
  if (query.page != 0) return page;
  Json totals = sums_json(total, sums);
  totals["totalGroupBy"] = groups.keyed_count();
  page.total = std::move(totals);
  return page;
}

std::string completed_lines_condition(std::string_view prefix) {
  return fmt::format(R"(({}"orderStatus" IN (5, 7)) IS TRUE)", prefix);
}

Status sync_completed_lines_index(DbConn& conn) {
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"SellLines\" (\"shopId\", \"time\", \"orderStatus\", \"kindOfOrder\", \"productId\", \"quantity\", "
      "\"netAmount\",\n                  \"moneyProfit\", \"createdAt\")\n  WHERE {}",
      kCompletedLinesIndexName, completed_lines_condition("")));
}

}  // namespace mirel
