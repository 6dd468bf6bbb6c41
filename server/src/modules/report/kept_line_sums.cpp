#include "modules/report/kept_line_sums.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "modules/report/line_groups.hpp"
#include "modules/report/taken_days.hpp"
#include "store/kept_table.hpp"
#include "store/sqlite_sum.hpp"
#include "store/text_ids.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// The parts of one line under `prefix`, in the order of part_names.
std::vector<std::string> line_parts_sql(std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view a : kKeptLineAmounts)
    for (std::string& part : exact_parts_sql(row_column(prefix, a))) out.push_back(std::move(part));
  return out;
}
std::vector<std::string> part_names() { return exact_part_names(kKeptLineAmounts); }

std::string kept_line_sql(std::string_view prefix) {
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text' AND {})", row_column(prefix, "shopId"),
                     row_column(prefix, "time"), completed_lines_condition(prefix));
}

std::string odd_line_sql(std::string_view prefix, const KeptLineKey& k) {
  std::string any;
  for (std::string_view a : kKeptLineAmounts) {
    const std::string v = row_column(prefix, a);
    any += exact_odd_sql(v) + " OR ";
  }
  return fmt::format(
      "(CASE WHEN {}typeof({}) NOT IN ('text', 'null') OR typeof({}) NOT IN ('integer', 'null') OR "
      "typeof({}) NOT IN ('text', 'null') THEN 1 ELSE 0 END)",
      any, row_column(prefix, k.column), row_column(prefix, "kindOfOrder"), row_column(prefix, "createdAt"));
}

constexpr KeptNewest kNewest{"maxCreatedAt", "createdAt"};

// The kept row of a line: its shop, the day of its time, its status and
// kind, and `k`'s column.
KeptKey key_of(const KeptLineKey& k) {
  return {k.table,
          {{"shopId", "TEXT", KeyMatch::Equal},
           {"time", "TEXT", KeyMatch::Equal, day_of_sql},
           {"orderStatus", "INTEGER"},
           {"kindOfOrder", "INTEGER"},
           {k.column, "TEXT"}}};
}
std::string table_of(const KeptLineKey& k) { return quote_identifier(k.table); }

std::string declaration(const KeptLineKey& k) {
  return key_of(k).declaration(", \"maxCreatedAt\" TEXT", part_names());
}

std::string fill_sql(const KeptLineKey& k) {
  std::string names = ", \"n\", \"odd\", \"maxCreatedAt\"", sums = ", COUNT(*), TOTAL(" + odd_line_sql("", k) +
                                                                    "), MAX(" + kNewest.text_sql("") + ")";
  for (const std::string& p : part_names()) names += ", " + p;
  for (const std::string& p : line_parts_sql("")) sums += ", TOTAL(" + p + ")";
  return key_of(k).fill_sql("SellLines", kept_line_sql(""), names, sums);
}

// The fill in code (KeptTableSql's contract): each line's day computed by
// SQLite as fill_sql computes it, its count, odd flag, newest creation time
// and exact parts added per key, the rows in the order of fill_sql's GROUP
// BY (shop, day, status, kind, then the line's product or employee; null
// first, texts by their bytes). It declines a shop id or a key that is no
// text, a status that is no integer, a kind neither an integer nor null.
constexpr std::size_t kLinePartCount = kKeptLineAmounts.size() * kExactSumParts.size();

struct LineKey {
  std::uint32_t shop = 0, day = 0, key = 0;  // text ids; key 0 for null, else its id + 1
  bool kind_null = true;
  std::int64_t status = 0, kind = 0;
};
struct LineRow {
  LineKey key;
  std::int64_t n = 0, odd = 0;
  NewestText max_created = {};
  std::array<std::int64_t, kLinePartCount> parts{};
};

Result<bool> fill_rows(DbConn& conn, const KeptLineKey& k) {
  std::string sql = fmt::format(R"(SELECT "shopId", {}, "orderStatus", "kindOfOrder", {}, "createdAt")",
                                day_of_sql("", "time"), quote_identifier(k.column));
  for (std::string_view a : kKeptLineAmounts) sql += ", " + quote_identifier(a);
  sql += R"( FROM "SellLines" WHERE )" + kept_line_sql("");
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  TextIds shops, days, keys;
  KeyIndex<6> at;
  std::vector<LineRow> rows;
  bool taken = true;
  auto walked = take_every_row(*st, [&](Stmt& line) {
    const int key_type = line.column_type(4), kind_type = line.column_type(3);
    if (line.column_type(0) != SQLITE_TEXT || line.column_type(1) != SQLITE_TEXT ||
        line.column_type(2) != SQLITE_INTEGER || (kind_type != SQLITE_INTEGER && kind_type != SQLITE_NULL) ||
        (key_type != SQLITE_TEXT && key_type != SQLITE_NULL))
      return taken = false;
    LineKey key{shops.id_of(line.text_view(0)), days.id_of(line.text_view(1)),
                key_type == SQLITE_NULL ? 0 : keys.id_of(line.text_view(4)) + 1, kind_type == SQLITE_NULL,
                line.int64(2), kind_type == SQLITE_NULL ? 0 : line.int64(3)};
    const auto [row, added] = at.emplace({key.shop, key.day, key.key, key.kind_null, std::bit_cast<std::uint64_t>(key.status),
                                          std::bit_cast<std::uint64_t>(key.kind)});
    if (added) rows.push_back({key});
    LineRow& r = rows[row];
    ++r.n;
    bool carried = true;
    for (std::size_t a = 0; a < kKeptLineAmounts.size(); ++a)
      carried &= add_value_parts(line, 6 + static_cast<int>(a),
                                 std::span(r.parts).subspan(a * kExactSumParts.size()).first<kExactSumParts.size()>());
    const int created_type = line.column_type(5);
    r.max_created.keep(line, 5);
    r.odd += carried && (created_type == SQLITE_TEXT || created_type == SQLITE_NULL) ? 0 : 1;
    return true;
  });
  if (!walked) return fail(walked.error());
  if (!taken) return false;
  for (const LineRow& r : rows)
    if (!exact_parts_total(r.parts, r.n)) return false;
  const std::vector<std::uint32_t> shop_at = shops.places(), day_at = days.places(), key_at = keys.places();
  const auto order = [&](const LineRow& r) {
    return std::tuple(shop_at[r.key.shop], day_at[r.key.day], r.key.status, !r.key.kind_null, r.key.kind,
                      r.key.key == 0 ? 0 : key_at[r.key.key - 1] + 1);
  };
  std::sort(rows.begin(), rows.end(), [&](const LineRow& a, const LineRow& b) { return order(a) < order(b); });
  std::vector<std::string> columns = {"\"n\"", "\"odd\"", "\"maxCreatedAt\""}, parts = part_names();
  columns.insert(columns.end(), parts.begin(), parts.end());
  auto insert = conn.prepare_uncached(key_of(k).insert_sql(columns));
  if (!insert) return fail(insert.error());
  for (const LineRow& r : rows) {
    insert->bind_static(1, shops.text(r.key.shop)).bind_static(2, days.text(r.key.day)).bind(3, r.key.status);
    r.key.kind_null ? insert->bind(4, nullptr) : insert->bind(4, r.key.kind);
    r.key.key == 0 ? insert->bind(5, nullptr) : insert->bind_static(5, keys.text(r.key.key - 1));
    insert->bind(6, r.n).bind(7, r.odd);
    r.max_created.bind(*insert, 8);
    for (std::size_t i = 0; i < kLinePartCount; ++i) insert->bind(9 + static_cast<int>(i), r.parts[i]);
    if (auto done = insert->run(); !done) return fail(done.error());
  }
  return true;
}

std::string add_new_sql(const KeptLineKey& k) {
  const std::string sets = counts_sets(odd_line_sql("NEW.", k), '+') + ", " + kNewest.add_set() +
                           moved_sets(part_names(), line_parts_sql("NEW."), '+');
  return key_of(k).add_sql("NEW.", kept_line_sql("NEW."), sets);
}

// Where the lines of OLD's row are looked for: a product's on the (shopId,
// productId) index; a line employee's, for whom there is none, among the
// day's lines on the covering (shopId, time, ...) index. (The day's range
// holds every text whose first ten bytes are the day, but for texts with
// the byte 0xFF after them, which no UTF-8 text has.)
std::string row_lines_sql(const KeptLineKey& k) {
  if (k.column == "productId")
    return R"("SellLines" l INDEXED BY "SellLines_shopId_productId" WHERE l."shopId" = OLD."shopId" AND )"
           R"(l."productId" IS OLD."productId")";
  const std::string day = day_of_sql("OLD.", "time");
  return fmt::format(
      R"("SellLines" l INDEXED BY "SellLines_shopId_time_orderStatus_kindOfOrder_productId_employeeId_contactId_)"
      R"(quantity_netAmount_moneyProfit_createdAt" WHERE l."shopId" = OLD."shopId" AND l."time" >= {0} AND )"
      R"(l."time" < CAST({0} || X'FF' AS TEXT) AND l.{1} IS OLD.{1})",
      day, quote_identifier(k.column));
}

// The greatest creation time of the kept lines of OLD's row.
std::string row_max_created_sql(const KeptLineKey& k) {
  return fmt::format(
      "(SELECT MAX({}) FROM {} AND {} AND {} = {} AND l.\"orderStatus\" IS OLD.\"orderStatus\" AND "
      "l.\"kindOfOrder\" IS OLD.\"kindOfOrder\")",
      kNewest.text_sql("l."), row_lines_sql(k), kept_line_sql("l."), day_of_sql("l.", "time"),
      day_of_sql("OLD.", "time"));
}

// Takes OLD's line off its row; `update` when NEW is added after it (a
// sale's lines are updated in place, each the newest of its row, so the
// lines are then not read again).
std::string take_old_sql(const KeptLineKey& k, bool update) {
  const KeptKey key = key_of(k);
  const std::string stays = update ? kNewest.stays_sql(key, kept_line_sql("NEW.")) : "";
  const std::string sets = counts_sets(odd_line_sql("OLD.", k), '-') + ", " +
                           kNewest.take_set(row_max_created_sql(k), stays) +
                           moved_sets(part_names(), line_parts_sql("OLD."), '-');
  return key.take_sql("OLD.", kept_line_sql("OLD."), sets);
}

std::string triggers_sql(const KeptLineKey& k) {
  std::vector<std::string_view> watched = {"shopId", "time", "orderStatus", "kindOfOrder", k.column, "createdAt"};
  watched.insert(watched.end(), kKeptLineAmounts.begin(), kKeptLineAmounts.end());
  return kept_row_triggers_sql({k.table, "SellLines", std::move(watched), add_new_sql(k), take_old_sql(k, false),
                                kept_line_sql("NEW."), kept_line_sql("OLD."), take_old_sql(k, true)});
}


}  // namespace


std::string kept_line_columns(const KeptLineKey& k) {
  std::string out = "t." + quote_identifier(k.column) + R"(, t."kindOfOrder", t."n", t."odd", t."maxCreatedAt")";
  for (const std::string& p : part_names()) out += ", t." + p;
  return out;
}

bool read_kept_line_row(const Stmt& row, KeptLineRow& out) {
  if (!read_text(row, 0, out.key) || !read_kind_factors(row, 1, out.kind) || !read_text(row, 4, out.max_created))
    return false;
  if (row.column_type(2) != SQLITE_INTEGER || row.column_type(3) != SQLITE_INTEGER) return false;
  out.lines = row.int64(2);
  out.odd = row.int64(3);
  return read_exact_parts(row, 5, out.amounts);
}

namespace {

// Adds one line's or one kept row's exact values under `kind` to `s`.
void add_kind_values(KeptProductSums& s, const KindFactors& kind,
                     const std::array<ExactSum, kKeptLineAmounts.size()>& values) {
  for (std::size_t a = 0; a < values.size(); ++a) {
    s.sums[a][kSaleValues].add_scaled(values[a], kind.in);
    s.sums[a][kReturnValues].add_scaled(values[a], kind.ret);
    s.sums[a][kSignedValues].add_scaled(values[a], kind.sign);
  }
}

void add_to_group(KeptProductGroups& groups, KeptProductSums& total, const std::optional<std::string_view>& product,
                  const KindFactors& kind, const std::array<ExactSum, kKeptLineAmounts.size()>& values,
                  const std::optional<std::string_view>& created) {
  KeptProductSums& g = groups.of(product);
  add_kind_values(g, kind, values);
  add_kind_values(total, kind, values);
  keep_max_text(g.max_created, created);
  keep_max_text(total.max_created, created);
}

// The read's conditions with `range` in place of its range, and their
// values with the range's bounds `from` and `to` (each bound alone on its
// side, so that the index's range is the edge's, not the whole range's).
std::string conditions(const KeptLinesRead& read, std::string_view range) {
  return read.where_head + std::string(range) + read.where_tail;
}
std::vector<SqlValue> values(const KeptLinesRead& read, std::string_view from, std::string_view to) {
  std::vector<SqlValue> out = read.params;
  out[read.range_mark] = std::string(from);
  out[read.range_mark + 1] = std::string(to);
  return out;
}

using LineTakenDays = TakenDays<KeptProductSums>;

// The kept rows of the days [first, last), those of a taken day into
// `taken`.
Result<bool> read_kept_rows(DbConn& conn, const KeptLinesRead& read, const DayPlan& plan, KeptProductGroups& groups,
                            KeptProductSums& total, LineTakenDays& taken) {
  auto st = conn.prepare(fmt::format(R"(SELECT {}, t."time" FROM {} t{})", kept_line_columns(*read.key),
                                     table_of(*read.key), conditions(read, R"(t."time" >= ? AND t."time" < ?)")));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(values(read, plan.first, plan.last));
  constexpr int kDay = 5 + static_cast<int>(kKeptLineAmounts.size() * kExactSumParts.size());
  return take_every_row(*st, [&](Stmt& row) {
    KeptLineRow r;
    if (!read_kept_line_row(row, r) || r.odd != 0 || row.column_type(kDay) != SQLITE_TEXT) return false;
    if (r.lines <= 0) return true;
    if (!taken.holds(row.text_view(kDay))) {
      add_to_group(groups, total, r.key, r.kind, r.amounts, r.max_created);
      return true;
    }
    add_to_group(taken.groups, taken.total, r.key, r.kind, r.amounts, r.max_created);
    taken.taken.of(r.key).rows += r.lines;
    taken.total_taken.rows += r.lines;
    return true;
  });
}

// The lines of one span of the plan (the read's conditions with the span as
// its range), each value taken apart exactly: added to the groups, or taken
// off the taken days' groups (units and counts negated, magnitudes added).
Result<bool> read_span_lines(DbConn& conn, const KeptLinesRead& read, const DaySpan& span, KeptProductGroups& groups,
                             KeptProductSums& total, LineTakenDays* taken) {
  auto st = conn.prepare(read.lines_head + conditions(read, span.sql(R"(t."time")")) + read.lines_tail);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(values(read, span.from, span.to));
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> product, created;
    KindFactors kind;
    std::array<ExactSum, kKeptLineAmounts.size()> parts{};
    if (!read_text(row, 2, product) || !read_kind_factors(row, 3, kind) || !read_text(row, 7, created)) return false;
    if (!read_exact_amounts(row, 4, parts)) return false;
    if (!taken) {
      add_to_group(groups, total, product, kind, parts, created);
      return true;
    }
    for (ExactSum& p : parts) p.units = -p.units, p.count = -p.count;
    add_kind_values(taken->groups.of(product), kind, parts);
    add_kind_values(taken->total, kind, parts);
    taken->take_off(product, created);
    return true;
  });
}

}  // namespace

std::optional<KeptLinesRead> kept_lines_read(const KeptLineKey& key, const SaleConditions& conditions,
                                             std::string lines_head, std::string_view lines_tail) {
  if (!conditions.plain() || conditions.status_column != "orderStatus" || conditions.clock != "time")
    return std::nullopt;
  WhereBuilder others = sale_where_but_range(conditions);
  const std::size_t marks = others.params.size();
  others.params.emplace_back(conditions.start);
  others.params.emplace_back(conditions.end);
  return KeptLinesRead{&key, render_where(others.clauses) + " AND ", "", std::move(others.params), marks,
                       std::move(lines_head), std::string(lines_tail)};
}

Result<bool> read_kept_product_sums(DbConn& conn, const KeptLinesRead& read, KeptProductGroups& groups,
                                    KeptProductSums& total) {
  const auto* start = std::get_if<std::string>(&read.params[read.range_mark]);
  const auto* end = std::get_if<std::string>(&read.params[read.range_mark + 1]);
  if (!start || !end) return false;
  const std::optional<DayPlan> plan = day_plan(*start, *end);
  if (!plan) return false;
  LineTakenDays taken(*plan);
  Result<bool> done = read_kept_rows(conn, read, *plan, groups, total, taken);
  for (const DaySpan& span : plan->spans)
    if (done && *done) done = read_span_lines(conn, read, span, groups, total, span.sign < 0 ? &taken : nullptr);
  const auto merge = [](KeptProductSums& into, const KeptProductSums& from) {
    for (std::size_t a = 0; a < from.sums.size(); ++a)
      for (std::size_t k = 0; k < from.sums[a].size(); ++k) into.sums[a][k].add_scaled(from.sums[a][k], 1);
    keep_max_text(into.max_created, from.max_created);
  };
  if (!done || !*done || taken.days.empty() || taken.merge_into(groups, total, true, merge)) return done;
  // A greatest creation time does not subtract: where a line taken off may
  // hold it, the taken days' parts inside are read from the lines.
  for (const std::string& day : taken.days)
    if (done && *done) done = read_span_lines(conn, read, plan->inside_of(day), groups, total, nullptr);
  return done;
}

namespace {
// The keys are constants of the program: the fill may hold one.
KeptTableSql table_sql(const KeptLineKey& k) {
  return {k.table, "keptLineSums:" + std::string(k.table), declaration(k), fill_sql(k), triggers_sql(k),
          [&k](DbConn& conn) { return fill_rows(conn, k); }};
}
}  // namespace

Status fill_kept_line_sums(DbConn& conn, const KeptLineKey& key, bool in_code) {
  return fill_kept_table(conn, table_sql(key), in_code);
}
Status sync_kept_line_sums(DbConn& conn) { return sync_kept_table(conn, table_sql(kKeptProductLines)); }
Status sync_kept_employee_line_sums(DbConn& conn) { return sync_kept_table(conn, table_sql(kKeptEmployeeLines)); }

}  // namespace mirel
