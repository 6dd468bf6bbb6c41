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
#include "modules/report/catalogue_keys.hpp"
#include "modules/report/kept_line_sums.hpp"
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
  // For the groups of products: the group's newest line (the greatest
  // creation time, a null below any text; of equal ones the first in the
  // former statements' order: time, then rowid) and its product.
  bool met = false;
  std::optional<std::string> newest_created, newest_product;
  std::size_t newest_run = 0;
  std::int64_t newest_rowid = 0;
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
std::optional<LineSortTerm> read_sort_term(const std::optional<SaleTerm>& term) {
  if (!term || !term->expression.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kSums; ++i)
    if (term->alias == kSumNames[i]) return LineSortTerm{i, term->ascending};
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
bool of_completed_lines(const SaleQuery& query) {
  const auto completed = [](std::int64_t s) { return s == kOrderCompleted || s == kOrderReturned; };
  return query.range_column == "time" && !query.where.empty() && !query.line_statuses.empty() &&
         std::ranges::all_of(query.line_statuses, completed);
}
bool on_completed_lines(const SaleQuery& query, std::string_view key) {
  return key == "productId" && of_completed_lines(query);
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
                                : query.range_column == "time" ? kCoveringIndexedLines
                                                               : R"("SellLines" t)";
  return {fmt::format(R"(SELECT t.rowid, t."{}", t."{}", t."kindOfOrder", t."quantity", )"
                      R"(t."netAmount", t."moneyProfit", t."createdAt" FROM {})",
                      query.range_column, key, from),
          completed ? std::string_view(kCompletedCondition) : ""};
}

KbnSum exact_kbn(const std::optional<double>& v) { return v ? KbnSum{*v, 0.0, true} : KbnSum{}; }

// `kept`'s sums as the line path's: false when one is not certain.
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

// The query's lines summed per `kept_key` value: the kept rows for the
// range's whole days, the lines for its edge days (read_kept_product_sums);
// false when the query is not one the kept rows can answer for certain.
Result<bool> read_kept_sums_of(DbConn& conn, const SaleQuery& query, const KeptLineKey& kept_key,
                               KeptProductGroups& kept, KeptProductSums& total) {
  auto [head, tail] = lines_statement(query, kept_key.column);
  if (!query.conditions) return false;
  const std::optional<KeptLinesRead> read = kept_lines_read(kept_key, *query.conditions, std::move(head), tail);
  if (!read) return false;
  return read_kept_product_sums(conn, *read, kept, total);
}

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

// A product of the shop as the former LEFT JOIN to Products saw it: the
// key of its lines' group (COALESCE(p."groupId", t."productId") or
// p."categoryId"). A line of a product the shop does not hold has its own
// product as group and no category.
struct ProductSlot {
  bool known = false;  // `key` is set: a product of the shop, or one met that it does not hold
  bool odd = false;    // its group or category is no text or null
  std::optional<std::string> key;
};
using Slots = KeyedGroups<ProductSlot>;

// The lines' products folded into their groups or categories.
struct ProductFold {
  ProductKey by;
  Slots slots;
};

// Every product of the shop with its key: one read of the catalogue costs
// less than a lookup per line (the former join) or per product met.
Status load_products(DbConn& conn, const std::string& shop_id, ProductFold& fold) {
  return read_catalogue_keys(conn, shop_id, fold.by, [&](const CatalogueKey& product) {
    ProductSlot& slot = fold.slots.of(product.product);
    slot.known = true;
    slot.odd = product.odd;
    if (product.key) slot.key.emplace(*product.key);
  });
}

// The key of the group of `product`'s lines under `fold` (null for no group
// or category); std::nullopt when its product's key is odd. The view lasts
// as long as the fold.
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

// The group position of a line of `product` under `fold`; std::nullopt when
// its product's key is odd.
std::optional<std::size_t> folded_position(ProductFold& fold, const std::optional<std::string_view>& product,
                                           Groups& groups) {
  const auto key = folded_key(fold, product);
  if (!key) return std::nullopt;
  return groups.position_of(*key);
}

// Keeps the line as its group's newest when it is: a greater creation time,
// or an equal one met earlier in the former order (the same run of times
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

// The lines summed per key (or, with a fold, per key of their product) in
// the order the former statements read them, the (shopId, range column)
// index order: by that column, then by rowid. The statement asks for the
// range column's order alone, which the index it reads gives without a
// sort; each run of equal times is put in rowid order here. False when a
// line does not qualify.
Result<bool> read_groups(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total,
                         ProductFold* fold = nullptr) {
  // A range of "time" reads the completed lines' index or the covering
  // one; "changeStatusTime" its own.
  const auto [head, tail] = lines_statement(query, key);
  auto st = conn.prepare(fmt::format(R"({}{}{} ORDER BY t."{}")", head, query.where, tail, query.range_column));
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

// Runs `read_kept(groups, total)` on groups of its own; when the kept sums
// answer (true), they become `groups` and `total`, else those stay as they
// were.
template <class ReadKept>
Result<bool> answer_from_kept(Groups& groups, Sums& total, ReadKept&& read_kept) {
  Groups kept;
  Sums kept_total;
  auto taken = read_kept(kept, kept_total);
  if (taken && *taken) {
    groups = std::move(kept);
    total = std::move(kept_total);
  }
  return taken;
}

// The query's lines summed per key: from the kept sums where the query
// names only completed lines and they are certain, else from the lines.
Result<bool> read_line_sums(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total) {
  if (const KeptLineKey* kept_key = kept_sums_of(query, key)) {
    auto taken = answer_from_kept(groups, total,
                                  [&](Groups& g, Sums& t) { return read_kept_groups(conn, query, *kept_key, g, t); });
    if (!taken || *taken) return taken;
  }
  return read_groups(conn, query, key, groups, total);
}

// A group's row of the product groups' or categories' page (or, with
// `key_name` empty, the totals' sums), in the former statements' columns.
Json product_group_row(ProductKey by, const Sums& s, std::string_view key_name, const std::optional<std::string>& key) {
  Json row = Json::object();
  if (!key_name.empty()) row[std::string(key_name)] = text_cell_json(key);
  row["totalQuantity"] = sum_json(s, TotalQ);
  row["totalNetAmount"] = sum_json(s, TotalN);
  row["totalMoneyProfit"] = sum_json(s, Profit);
  if (by == ProductKey::Group && !key_name.empty()) {
    row["maxCreatedAt"] = text_cell_json(s.max_created);
    row["productId"] = key ? text_cell_json(s.newest_product) : Json();
  }
  return row;
}

// The former order: "x ASC|DESC NULLS LAST", then for product groups the
// newest line first; equal groups keep the GROUP BY order.
bool product_group_before(ProductKey by, const Sums& a, const Sums& b, std::size_t sum, bool ascending) {
  const std::optional<double> x = a.value[sum].result(), y = b.value[sum].result();
  const int c = x.has_value() != y.has_value() ? (x ? -1 : 1) : compare_by_term(x, y, ascending);
  if (c != 0) return c < 0;
  return by == ProductKey::Group && newer_first(a.max_created, b.max_created);
}

// A group of products from their kept sums: every amount's exact sums, and
// the products whose newest line is the group's newest (the greatest
// creation time, a null below any text). More than one is a tie that only
// the lines' order decides.
struct KeptGroup {
  KeptProductSums sums;
  bool met = false;
  std::optional<std::string> newest;
  std::vector<std::string> products;
};
using KeptGroups = KeyedGroups<KeptGroup>;

void add_kept_product(KeptGroup& g, const KeptProductSums& product_sums, const std::optional<std::string>& product) {
  for (std::size_t a = 0; a < kKeptLineAmounts.size(); ++a)
    for (std::size_t k = 0; k < product_sums.sums[a].size(); ++k)
      g.sums.sums[a][k].add_scaled(product_sums.sums[a][k], 1);
  keep_max_text(g.sums.max_created, product_sums.max_created);
  if (!product) return;  // only the null group holds it, and names no product
  const std::optional<std::string>& created = product_sums.max_created;
  if (!g.met || (created && (!g.newest || *created > *g.newest))) {
    g.met = true;
    g.newest = created;
    g.products.assign(1, *product);
  } else if (created == g.newest) {
    g.products.push_back(*product);
  }
}

// The product of the first of the query's lines of `products` created at
// `created`, in the former statements' order (time, then rowid), read on
// the (shopId, productId) index.
Result<std::optional<std::string>> first_newest_product(DbConn& conn, const SaleQuery& query,
                                                        const std::vector<std::string>& products,
                                                        const std::optional<std::string>& created) {
  auto st = conn.prepare(
      R"(SELECT t."productId" FROM "SellLines" t INDEXED BY "SellLines_shopId_productId")" + query.where +
      R"( AND t."productId" IN (SELECT "value" FROM json_each(?)) AND t."createdAt" IS ? ORDER BY t."time", t.rowid )"
      R"(LIMIT 1)");
  if (!st) return std::unexpected(std::move(st.error()));
  std::vector<SqlValue> values = query.params;
  values.emplace_back(Json(products).dump());
  values.push_back(created ? SqlValue{*created} : SqlValue{});
  st->bind_all(values);
  auto row = st->step();
  if (!row) return std::unexpected(std::move(row.error()));
  std::optional<std::string> product;
  if (*row && st->column_type(0) == SQLITE_TEXT) product = st->text(0);
  return product;
}

// The query's lines in groups of `fold`'s products from the kept sums per
// product (read_kept_product_sums), a group's newest product from its
// products' newest lines; false when they do not give the line path's
// answer for certain. The groups follow the catalogue as it is now, as the
// lines' join to it does.
Result<bool> read_kept_product_groups(DbConn& conn, const SaleQuery& query, ProductFold& fold, Groups& groups,
                                      Sums& total) {
  KeptProductGroups kept;
  KeptProductSums kept_total;
  auto taken = read_kept_sums_of(conn, query, kKeptProductLines, kept, kept_total);
  if (!taken || !*taken) return taken;
  KeptGroups folded;
  for (const KeptProductGroups::Group* g : kept.sorted([](const auto&, const auto&) { return false; })) {
    const auto key = folded_key(fold, g->key);
    if (!key) return false;
    add_kept_product(folded.of(*key), g->sums, g->key);
  }
  for (const KeptGroups::Group* g : folded.sorted([](const auto&, const auto&) { return false; })) {
    Sums& sums = groups.of(g->key);
    if (!take_kept_sums(g->sums.sums, sums)) return false;
    if (fold.by != ProductKey::Group || g->sums.products.empty()) continue;
    sums.met = true;
    sums.newest_created = g->sums.newest;
    if (g->sums.products.size() == 1) {
      sums.newest_product = g->sums.products.front();
      continue;
    }
    auto first = first_newest_product(conn, query, g->sums.products, g->sums.newest);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!*first) return false;
    sums.newest_product = std::move(*first);
  }
  return take_kept_sums(kept_total, total);
}

// The lines of `query` in groups of `fold`'s products: from the kept sums
// where the query is on the completed lines and they are certain, else
// from the lines; false when a line or a product does not qualify.
Result<bool> read_product_groups(DbConn& conn, const std::string& shop_id, const SaleQuery& query, ProductFold& fold,
                                 Groups& groups, Sums& total) {
  if (auto loaded = load_products(conn, shop_id, fold); !loaded) return std::unexpected(std::move(loaded.error()));
  if (on_completed_lines(query, "productId")) {
    auto taken = answer_from_kept(
        groups, total, [&](Groups& g, Sums& t) { return read_kept_product_groups(conn, query, fold, g, t); });
    if (!taken || *taken) return taken;
  }
  return read_groups(conn, query, "productId", groups, total, &fold);
}

}  // namespace

Result<std::optional<ReportPage>> group_lines_in_memory(DbConn& conn, const SaleQuery& query, std::string_view key,
                                                         LineSums sums) {
  const auto term = read_sort_term(query.term);
  if (query.range_column.empty() || !term || (sums == LineSums::QuantityOnly && term->sum < TotalQ))
    return std::nullopt;
  Groups groups;
  Sums total;
  auto qualified = read_line_sums(conn, query, key, groups, total);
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

namespace mirel {

Result<std::optional<ReportPage>> group_product_lines_in_memory(DbConn& conn, const std::string& shop_id,
                                                                 const SaleQuery& query, ProductKey by,
                                                                 std::string_view sort_by, bool ascending) {
  const std::size_t sum = sort_by == "totalQuantity"    ? TotalQ
                          : sort_by == "totalNetAmount" ? TotalN
                          : sort_by == "totalMoneyProfit" ? Profit
                                                          : kSums;
  if (query.range_column.empty() || sum == kSums) return std::nullopt;
  ProductFold fold{by, {}};
  Groups groups;
  Sums total;
  auto qualified = read_product_groups(conn, shop_id, query, fold, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const auto sorted = groups.sorted(
      [&](const Group& a, const Group& b) { return product_group_before(by, a.sums, b.sums, sum, ascending); });
  const std::string_view key_name = by == ProductKey::Group ? "groupId" : "categoryId";
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i)
    page.rows.push_back(product_group_row(by, sorted[i]->sums, key_name, sorted[i]->key));
  if (query.page != 0) return page;
  Json totals = product_group_row(by, total, "", std::nullopt);
  // COUNT(DISTINCT key); the categories count the null one as "__null__".
  std::int64_t count = groups.keyed_count();
  if (by == ProductKey::Category) {
    const bool has_null = std::ranges::any_of(sorted, [](const Group* g) { return !g->key; });
    const bool has_null_word = std::ranges::any_of(sorted, [](const Group* g) { return g->key == kNullCategoryKey; });
    if (has_null && !has_null_word) ++count;
  }
  totals["totalGroupBy"] = count;
  page.total = std::move(totals);
  return page;
}

Result<std::optional<std::vector<Json>>> line_sums_per_product_in_memory(DbConn& conn, const SaleQuery& query) {
  if (query.range_column.empty()) return std::nullopt;
  Groups groups;
  Sums total;
  auto qualified = read_line_sums(conn, query, "productId", groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  std::vector<Json> rows;
  for (const Group* g : groups.sorted([](const Group&, const Group&) { return false; })) {
    Json row = Json::object();
    for (Sum s : {SellQ, ReturnQ, SellN, ReturnN, TotalQ, TotalN}) row[std::string(kSumNames[s])] = sum_json(g->sums, s);
    row["productId"] = text_cell_json(g->key);
    row["totalMoneyProfit"] = sum_json(g->sums, Profit);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace mirel
