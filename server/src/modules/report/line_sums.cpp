#include "modules/report/line_sums.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/report/catalogue_keys.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel::line_sums {
namespace {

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
bool of_completed_lines(const SaleQuery& query) {
  const auto completed = [](std::int64_t s) { return s == kOrderCompleted || s == kOrderReturned; };
  return query.range_column() == "time" && !query.line_statuses().empty() &&
         std::ranges::all_of(query.line_statuses(), completed);
}

// The kept sums that hold the query's lines per `key`: the products' or the
// line employees' when the query names only completed lines of a "time"
// range; none otherwise.
const KeptLineKey* kept_sums_of(const SaleQuery& query, std::string_view key) {
  if (!of_completed_lines(query)) return nullptr;
  if (key == kKeptProductLines.column) return &kKeptProductLines;
  if (key == kKeptEmployeeLines.column) return &kKeptEmployeeLines;
  return nullptr;
}

// The statement that reads the query's lines (unordered), on the index
// that holds them: the completed lines' one, the covering one for a range
// of "time", the table for one of "changeStatusTime"; its text before the
// conditions and after them.
std::pair<std::string, std::string_view> lines_statement(const SaleQuery& query, std::string_view key) {
  const bool completed = on_completed_lines(query, key);
  const std::string_view from = completed                     ? std::string_view(kCompletedLines)
                                : query.range_column() == "time" ? kCoveringIndexedLines
                                                               : R"("SellLines" t)";
  return {fmt::format(R"(SELECT t.rowid, t."{}", t."{}", t."kindOfOrder", t."quantity", )"
                      R"(t."netAmount", t."moneyProfit", t."createdAt" FROM {})",
                      query.range_column(), key, from),
          completed ? std::string_view(kCompletedCondition) : ""};
}

KbnSum exact_kbn(const std::optional<double>& v) { return v ? KbnSum{*v, 0.0, true} : KbnSum{}; }

// The query's lines per key of `kept` from the kept rows and the lines of
// the range's edge days; false when they do not give the line path's answer
// for certain.
Result<bool> read_kept_groups(DbConn& conn, const SaleQuery& query, const KeptLineKey& kept_key, Groups& groups,
                              Sums& total) {
  KeptProductGroups kept;
  KeptProductSums kept_total;
  auto taken = read_kept_sums_of(conn, query, kept_key, kept, kept_total);
  if (!taken || !*taken) return taken;
  for (const KeptProductGroups::Group* g : kept.sorted([](const auto&, const auto&) { return false; }))
    if (!take_kept_sums(g->sums, groups.of(g->key))) return false;
  return take_kept_sums(kept_total, total);
}

// A line read, waiting for the end of its run of equal range times.
struct RunLine {
  std::int64_t rowid = 0;
  std::size_t group = 0;
  Line line;
};

// The lines of one range time, summed in the statements' order once the
// run is complete: an index gives equal times in its own column order, the
// statements meet them by rowid.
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

// The group position of a line of `product` under `fold`; std::nullopt when
// its product's key is odd.
std::optional<std::size_t> folded_position(ProductFold& fold, const std::optional<std::string_view>& product,
                                           Groups& groups) {
  const auto key = folded_key(fold, product);
  if (!key) return std::nullopt;
  return groups.position_of(*key);
}

// Keeps the line as its group's newest when it is: a greater creation time,
// or an equal one met earlier in the statements' order (the same run of times
// and a smaller rowid; an earlier run always came first).
void keep_newest_line(Sums& s, const RunLine& l, std::size_t run, const std::optional<std::string_view>& created,
                      const std::optional<std::string_view>& product) {
  const bool newer = created && (!s.newest_created || *created > *s.newest_created);
  const bool same = created.has_value() == s.newest_created.has_value() && (!created || *created == *s.newest_created);
  if (s.met && !newer && !(same && run == s.newest_run && l.rowid < s.newest_rowid)) return;
  s.met = true;
  if (created) s.newest_created.emplace(*created); else s.newest_created.reset();
  if (product) s.newest_product.emplace(*product); else s.newest_product.reset();
  s.newest_run = run;
  s.newest_rowid = l.rowid;
}

}  // namespace

bool on_completed_lines(const SaleQuery& query, std::string_view key) {
  return key == "productId" && of_completed_lines(query);
}

bool take_kept_sums(const KeptProductSums& kept, Sums& out) {
  constexpr std::array<std::pair<std::size_t, KindSum>, kSums> from = {
      {{0, kSaleValues}, {0, kReturnValues}, {1, kSaleValues}, {1, kReturnValues}, {0, kSignedValues},
       {1, kSignedValues}, {2, kSignedValues}}};
  for (std::size_t s = 0; s < kSums; ++s) {
    const SumAnswer answer = exact_sum_result(kept.sums[from[s].first][from[s].second]);
    if (!answer.certain()) return false;
    out.value[s] = exact_kbn(answer.sum());
  }
  out.max_created = kept.max_created;
  return true;
}


Result<bool> read_kept_sums_of(DbConn& conn, const SaleQuery& query, const KeptLineKey& kept_key,
                               KeptProductGroups& kept, KeptProductSums& total) {
  auto [head, tail] = lines_statement(query, kept_key.column);
  if (!query.conditions) return false;
  const std::optional<KeptLinesRead> read = kept_lines_read(kept_key, *query.conditions, std::move(head), tail);
  if (!read) return false;
  return read_kept_product_sums(conn, *read, kept, total);
}


Status load_products(DbConn& conn, const std::string& shop_id, ProductFold& fold) {
  return read_catalogue_keys(conn, shop_id, fold.by, [&](const CatalogueKey& product) {
    ProductSlot& slot = fold.slots.of(product.product);
    slot.known = true;
    slot.odd = product.odd;
    if (product.key) slot.key.emplace(*product.key);
  });
}


std::optional<std::optional<std::string_view>> folded_key(ProductFold& fold,
                                                          const std::optional<std::string_view>& product) {
  using Key = std::optional<std::string_view>;
  if (!product) return std::make_optional(Key{});  // COALESCE(NULL, NULL); no category
  ProductSlot& slot = fold.slots.of(product);
  if (slot.odd) return std::nullopt;
  if (!slot.known) {
    slot.known = true;
    if (fold.by == ProductKey::Group) slot.key.emplace(*product);
  }
  return std::make_optional(slot.key ? Key(*slot.key) : Key{});
}


Result<bool> read_groups(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total,
                         ProductFold* fold) {
  // A range of "time" reads the completed lines' index or the covering
  // one; "changeStatusTime" its own.
  const auto [head, tail] = lines_statement(query, key);
  auto st = conn.prepare(fmt::format(R"({}{}{} ORDER BY t."{}")", head, query.where, tail, query.range_column()));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  TimeRun run;
  std::size_t runs = 0;
  std::string last_time;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> time, id, created;
    RunLine line;
    if (!read_line(row, line, time, id, created)) return false;
    run.begin(*time, groups, total);
    if (!fold) {
      line.group = groups.position_of(id);
    } else {
      const std::optional<std::size_t> at = folded_position(*fold, id, groups);
      if (!at) return false;
      line.group = *at;
      if (*time != last_time) ++runs, last_time.assign(*time);
      if (fold->by == ProductKey::Group) keep_newest_line(groups.at(line.group), line, runs, created, id);
    }
    keep_max_text(groups.at(line.group).max_created, created);
    keep_max_text(total.max_created, created);
    run.push(line);
    return true;
  });
  if (taken && *taken) run.finish(groups, total);
  return taken;
}


Result<bool> read_line_sums(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total) {
  if (const KeptLineKey* kept_key = kept_sums_of(query, key)) {
    auto taken = answer_from_kept(groups, total,
                                  [&](Groups& g, Sums& t) { return read_kept_groups(conn, query, *kept_key, g, t); });
    if (!taken || *taken) return taken;
  }
  return read_groups(conn, query, key, groups, total);
}

}  // namespace mirel::line_sums
