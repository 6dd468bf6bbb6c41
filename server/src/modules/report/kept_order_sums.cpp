#include "modules/report/kept_order_sums.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <tuple>
#include <utility>

#include "modules/report/memory_groups.hpp"
#include "store/kept_table.hpp"
#include "store/sqlite_sum.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
// Named, not anonymous: the folder builds as one unity file.
namespace kept_order_parts {

constexpr std::array<std::string_view, 2> kClocks = {"time", "changeStatusTime"};
// noProduct is kept below this magnitude, so that no count of orders a shop
// holds makes its INTEGER sum overflow.
constexpr std::int64_t kProductLimit = 2147483648;  // 2^31: a kept noProduct stays below it

std::string table() { return quote_identifier(kKeptOrderSumsName); }

std::string amount_sql(std::string_view prefix, std::string_view a) { return kept_order_amount_sql(prefix, a); }
std::vector<std::string> part_names() { return exact_part_names(kKeptOrderAmounts); }
std::vector<std::string> order_parts_sql(std::string_view prefix) { return kept_order_parts_sql(prefix); }

std::string product_carried_sql(std::string_view prefix) {
  const std::string p = row_column(prefix, "noProduct");
  return fmt::format("(typeof({0}) = 'integer' AND {0} < {1} AND {0} > -{1})", p, kProductLimit);
}
std::string product_part_sql(std::string_view prefix) {
  return fmt::format("(CASE WHEN {} THEN {} ELSE 0 END)", product_carried_sql(prefix), row_column(prefix, "noProduct"));
}

std::string kept_order_sql(std::string_view prefix, std::size_t clock) {
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text')", row_column(prefix, "shopId"),
                     row_column(prefix, kClocks[clock]));
}

std::string odd_order_sql(std::string_view prefix) {
  std::string any;
  for (std::string_view a : kKeptOrderAmounts) {
    const std::string v = amount_sql(prefix, a);
    any += exact_odd_sql(v) + " OR ";
  }
  const std::string product = row_column(prefix, "noProduct");
  return fmt::format(
      "(CASE WHEN {}({} IS NOT NULL AND NOT {}) OR typeof({}) <> 'integer' OR typeof({}) NOT IN ('integer', 'null') "
      "OR typeof({}) NOT IN ('integer', 'null') OR {} IS NULL THEN 1 ELSE 0 END)",
      any, product, product_carried_sql(prefix), row_column(prefix, "statusOfOrder"), row_column(prefix, "kindOfOrder"),
      row_column(prefix, "orderType"), row_column(prefix, "orderId"));
}

// The UTC hour of the clock, when its text is a canonical time (then the
// clock's buckets in a zone of whole hours depend on its day and hour alone).
std::string hour_of_sql(std::string_view prefix, std::string_view clock) {
  const std::string c = row_column(prefix, clock);
  return fmt::format(
      "(CASE WHEN {0} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z'"
      " THEN CAST(substr({0}, 12, 2) AS INTEGER) END)",
      c);
}

// The kept row of an order under the clock: its shop, the clock, the
// clock's day and hour, its status, kind and type.
KeptKey key_of(std::size_t clock) {
  return {kKeptOrderSumsName,
          {{"shopId", "TEXT NOT NULL", KeyMatch::Equal},
           {"clock", "INTEGER NOT NULL", KeyMatch::Equal, key_literal, std::to_string(clock)},
           {"day", "TEXT NOT NULL", KeyMatch::Equal, day_of_sql, std::string(kClocks[clock])},
           {"hour", "INTEGER", KeyMatch::Is, hour_of_sql, std::string(kClocks[clock])},
           {"statusOfOrder", "INTEGER"},
           {"kindOfOrder", "INTEGER"},
           {"orderType", "INTEGER"}}};
}

std::string declaration() {
  return key_of(0).declaration(
      ", \"noProductSum\" INTEGER NOT NULL DEFAULT 0, \"noProductCount\" INTEGER NOT NULL DEFAULT 0", part_names());
}

// The orders are read once: a subquery gives each order's key values under
// both clocks and its parts, each computed once (its LIMIT keeps it a
// co-routine of its own, not folded into the grouping, which would compute
// them again for every use), and each order meets the two clocks in a cross
// join. The groups come sorted by clock first, then by the key, as one
// statement per clock would insert them.
std::string fill_sql() {
  const std::vector<std::string> parts = order_parts_sql("");
  std::string columns, sums, names;
  for (std::size_t k = 0; k < kClocks.size(); ++k)
    columns += fmt::format(", {0} k{1}, {2} d{1}, {3} h{1}", kept_order_sql("", k), k, day_of_sql("", kClocks[k]),
                           hour_of_sql("", kClocks[k]));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    columns += fmt::format(", {} p{}", parts[i], i);
    sums += fmt::format(", TOTAL(o.p{})", i);
  }
  for (const std::string& p : part_names()) names += ", " + p;
  const auto by_clock = [](std::string_view column) {
    return fmt::format("(CASE c.k WHEN 0 THEN o.{0}0 ELSE o.{0}1 END)", column);
  };
  static_assert(kClocks.size() == 2);
  return fmt::format(
      "INSERT INTO {0} ({1}, \"n\", \"odd\", \"noProductSum\", \"noProductCount\"{2}) SELECT o.s, c.k, {3}, {4}, o.st, "
      "o.ki, o.ty, COUNT(*), TOTAL(o.odd), SUM(o.pp), COUNT(o.np){5} FROM (SELECT \"shopId\" s, \"statusOfOrder\" st, "
      "\"kindOfOrder\" ki, \"orderType\" ty, {6} odd, {7} pp, \"noProduct\" np{8} FROM \"SellOrders\" WHERE "
      "\"shopId\" IS NOT NULL LIMIT -1) o CROSS JOIN (SELECT 0 k UNION ALL SELECT 1) c WHERE {9} "
      "GROUP BY 2, 1, 3, 4, 5, 6, 7;\n",
      table(), key_of(0).names(), names, by_clock("d"), by_clock("h"), sums, odd_order_sql(""), product_part_sql(""),
      columns, by_clock("k"));
}

// The fill in code (KeptTableSql's contract): each order's key values
// under both clocks, its odd flag and its product part computed by SQLite
// as fill_sql computes them, its amounts' exact parts added per key, the
// rows in the order of fill_sql's GROUP BY (clock, then the key). It
// declines a shop id that is no text, a status, kind or type neither an
// integer nor null.
constexpr std::size_t kOrderPartCount = kKeptOrderAmounts.size() * kExactSumParts.size();
using KeyInt = std::optional<std::int64_t>;

// A row's key (clock, shop, day, hour, status, kind, type) and its sums.
using OrderKey = std::tuple<std::size_t, std::string, std::string, KeyInt, KeyInt, KeyInt, KeyInt>;
struct OrderSums {
  std::int64_t n = 0, odd = 0, products = 0, product_count = 0;
  std::array<std::int64_t, kOrderPartCount> parts{};
};

// An INTEGER-or-null column; false for any other type.
bool read_key_int(const Stmt& st, int col, KeyInt& out) {
  out.reset();
  if (st.is_null(col)) return true;
  if (st.column_type(col) != SQLITE_INTEGER) return false;
  out = st.int64(col);
  return true;
}

Result<bool> fill_rows(DbConn& conn) {
  std::string sql = fmt::format(R"(SELECT "shopId", "statusOfOrder", "kindOfOrder", "orderType", {}, {}, )"
                                R"("noProduct" IS NOT NULL)",
                                odd_order_sql(""), product_part_sql(""));
  for (std::size_t k = 0; k < kClocks.size(); ++k)
    sql += fmt::format(", {}, {}, {}", kept_order_sql("", k), day_of_sql("", kClocks[k]), hour_of_sql("", kClocks[k]));
  for (std::string_view a : kKeptOrderAmounts) sql += ", " + amount_sql("", a);
  sql += R"( FROM "SellOrders" WHERE "shopId" IS NOT NULL)";
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  std::map<OrderKey, OrderSums> rows;
  constexpr int kAmountsAt = 7 + 3 * static_cast<int>(kClocks.size());
  bool taken = true;
  auto walked = take_every_row(*st, [&](Stmt& order) {
    KeyInt status, kind, type;
    if (order.column_type(0) != SQLITE_TEXT || !read_key_int(order, 1, status) || !read_key_int(order, 2, kind) ||
        !read_key_int(order, 3, type))
      return taken = false;
    std::array<std::int64_t, kOrderPartCount> parts{};
    for (std::size_t a = 0; a < kKeptOrderAmounts.size(); ++a)
      (void)add_value_parts(order, kAmountsAt + static_cast<int>(a),
                            std::span(parts).subspan(a * kExactSumParts.size()).first<kExactSumParts.size()>());
    for (std::size_t k = 0; k < kClocks.size(); ++k) {
      const int at = 7 + 3 * static_cast<int>(k);
      if (order.int64(at) == 0) continue;
      KeyInt hour;
      if (!read_key_int(order, at + 2, hour)) return taken = false;
      OrderSums& r = rows[{k, std::string(order.text_view(0)), std::string(order.text_view(at + 1)), hour, status,
                           kind, type}];
      ++r.n;
      r.odd += order.int64(4);
      r.products += order.int64(5);
      r.product_count += order.int64(6);
      add_exact_parts(r.parts, parts);
    }
    return true;
  });
  if (!walked) return fail(walked.error());
  if (!taken) return false;
  for (const auto& [key, r] : rows)
    if (!exact_parts_total(r.parts, r.n)) return false;
  std::vector<std::string> columns = {"\"n\"", "\"odd\"", "\"noProductSum\"", "\"noProductCount\""},
                           parts = part_names();
  columns.insert(columns.end(), parts.begin(), parts.end());
  auto insert = conn.prepare_uncached(key_of(0).insert_sql(columns));
  if (!insert) return fail(insert.error());
  // The map's order is fill_sql's GROUP BY order: clock, shop and day by
  // their bytes, then the integer keys with null first.
  for (const auto& [key, r] : rows) {
    const auto& [clock, shop, day, hour, status, kind, type] = key;
    const auto key_int = [&](int at, const KeyInt& v) { v ? insert->bind(at, *v) : insert->bind(at, nullptr); };
    insert->bind_static(1, shop).bind(2, static_cast<std::int64_t>(clock)).bind_static(3, day);
    key_int(4, hour);
    key_int(5, status);
    key_int(6, kind);
    key_int(7, type);
    insert->bind(8, r.n).bind(9, r.odd).bind(10, r.products).bind(11, r.product_count);
    for (std::size_t i = 0; i < kOrderPartCount; ++i) insert->bind(12 + static_cast<int>(i), r.parts[i]);
    if (auto done = insert->run(); !done) return fail(done.error());
  }
  return true;
}

// Adds (sign "+") or takes off (sign "-") the order under `prefix` in its
// row of each clock; a row is made before an addition and deleted when an
// order taken off leaves it empty.
std::string move_order_sql(std::string_view prefix, char sign) {
  const std::string sets =
      counts_sets(odd_order_sql(prefix), sign) +
      fmt::format(", \"noProductSum\" = \"noProductSum\" {0} {1}, \"noProductCount\" = \"noProductCount\" {0} ({2} IS "
                  "NOT NULL)",
                  sign, product_part_sql(prefix), row_column(prefix, "noProduct")) +
      moved_sets(part_names(), order_parts_sql(prefix), sign);
  std::string out;
  for (std::size_t k = 0; k < kClocks.size(); ++k) {
    const KeptKey key = key_of(k);
    out += sign == '+' ? key.add_sql(prefix, kept_order_sql(prefix, k), sets)
                       : key.take_sql(prefix, kept_order_sql(prefix, k), sets);
  }
  return out;
}

std::string triggers_sql() {
  std::vector<std::string_view> watched = {"shopId",      "time",       "changeStatusTime", "statusOfOrder",
                                           "kindOfOrder", "orderType",  "orderId",          "noProduct",
                                           "noQuantity",  "netAmount",  "moneyPay",         "moneyProfit"};
  return kept_row_triggers_sql({kKeptOrderSumsName, "SellOrders", std::move(watched), move_order_sql("NEW.", '+'),
                                move_order_sql("OLD.", '-')});
}

// The kept read's conditions around its range: the text before it (the
// shop, the statuses and the kinds, then " AND "), the clock it ranges
// over, the values (the range's two last, `mark` the first of them).
struct RangeSplit {
  std::string head;
  std::size_t clock = 0, mark = 0;
  std::vector<SqlValue> params;
};

std::optional<RangeSplit> split_range(const KeptOrderQuery& q) {
  const SaleConditions& c = q.conditions;
  if (!c.plain() || c.status_column != "statusOfOrder") return std::nullopt;
  const auto clock = std::ranges::find(kClocks, c.clock);
  if (clock == kClocks.end()) return std::nullopt;
  WhereBuilder others = sale_where_but_range(c);
  RangeSplit split{render_where(others.clauses) + " AND ", static_cast<std::size_t>(clock - kClocks.begin()),
                   others.params.size(), std::move(others.params)};
  split.params.emplace_back(c.start);
  split.params.emplace_back(c.end);
  return split;
}

std::vector<SqlValue> with_bounds(const RangeSplit& s, std::string_view from, std::string_view to) {
  std::vector<SqlValue> out = s.params;
  out[s.mark] = std::string(from);
  out[s.mark + 1] = std::string(to);
  return out;
}

using GroupMap = std::map<std::vector<Json>, KeptOrderSums>;

bool read_optional_integer(const Stmt& row, int c, std::optional<std::int64_t>& out) {
  out.reset();
  if (row.column_type(c) == SQLITE_NULL) return true;
  if (row.column_type(c) != SQLITE_INTEGER) return false;
  out = row.int64(c);
  return true;
}
// A key cell: an INTEGER, a TEXT or null; false for anything else.
bool read_key_cell(const Stmt& row, int c, Json& out) {
  switch (row.column_type(c)) {
    case SQLITE_NULL: out = Json(); return true;
    case SQLITE_INTEGER: out = row.int64(c); return true;
    case SQLITE_TEXT: out = std::string(row.text_view(c)); return true;
    default: return false;
  }
}

// A row's kind (column 0) and its `count` key cells after it; false when
// one is not a value the groups take.
bool read_kind_and_key(const Stmt& row, std::size_t count, KindFactors& kind, std::vector<Json>& key) {
  if (!read_kind_factors(row, 0, kind)) return false;
  key.assign(count, Json());
  for (std::size_t k = 0; k < count; ++k)
    if (!read_key_cell(row, 1 + static_cast<int>(k), key[k])) return false;
  return true;
}

// The kept rows of the days [first, last) of the clock; each row must pass
// `keys.kept_valid`.
Result<bool> read_kept_rows(DbConn& conn, const KeptOrderKeys& keys, const RangeSplit& s, const DayPlan& plan,
                            GroupMap& groups) {
  std::string columns;
  for (const std::string& p : part_names()) columns += ", t." + p;
  const std::string range = fmt::format(R"(t."clock" = {} AND t."day" >= ? AND t."day" < ?)", s.clock);
  auto st = conn.prepare(fmt::format(R"(SELECT t."kindOfOrder", {}, t."n", t."odd", t."noProductSum", )"
                                     R"(t."noProductCount", {}{} FROM {} t{}{})",
                                     keys.kept, keys.kept_valid, columns, table(), s.head, range));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(with_bounds(s, plan.first, plan.last));
  const int at = 1 + static_cast<int>(keys.count);
  return take_every_row(*st, [&](Stmt& row) {
    KindFactors kind;
    std::vector<Json> key;
    if (!read_kind_and_key(row, keys.count, kind, key)) return false;
    for (int c = at; c < at + 5; ++c)
      if (row.column_type(c) != SQLITE_INTEGER) return false;
    if (row.int64(at + 1) != 0 || row.int64(at + 4) != 1) return false;
    KeptOrderSums sums{row.int64(at), row.int64(at + 2), row.int64(at + 3), {}};
    if (!read_exact_parts(row, at + 5, sums.amounts)) return false;
    groups[key].add(sums, kind.sign);
    return true;
  });
}

// The orders of one span of the plan, each value taken apart exactly, added
// or taken off by the span's sign.
Result<bool> read_span_orders(DbConn& conn, const KeptOrderKeys& keys, const RangeSplit& s, const DaySpan& span,
                              GroupMap& groups) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."kindOfOrder", {}, t."orderId", t."noProduct", t."noQuantity", t."netAmount", )"
      R"(t."moneyPay", t."netAmount" - t."moneyPay", t."moneyProfit" FROM "SellOrders" t{}{})",
      keys.edge, s.head, span.sql(fmt::format(R"(t."{}")", kClocks[s.clock]))));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(with_bounds(s, span.from, span.to));
  const int at = 1 + static_cast<int>(keys.count);
  return take_every_row(*st, [&](Stmt& row) {
    KindFactors kind;
    std::vector<Json> key;
    if (!read_kind_and_key(row, keys.count, kind, key)) return false;
    std::optional<std::int64_t> products;
    if (row.column_type(at) == SQLITE_NULL || !read_optional_integer(row, at + 1, products)) return false;
    if (products && (*products >= kProductLimit || *products <= -kProductLimit)) return false;
    KeptOrderSums sums{1, products.value_or(0), products ? 1 : 0, {}};
    if (!read_exact_amounts(row, at + 2, sums.amounts)) return false;
    groups[key].add(span.sign < 0 ? negated(sums) : sums, kind.sign);
    return true;
  });
}

}  // namespace kept_order_parts

std::string kept_order_amount_sql(std::string_view prefix, std::string_view a) {
  if (a == "moneyRemain")
    return fmt::format("({} - {})", row_column(prefix, "netAmount"), row_column(prefix, "moneyPay"));
  return row_column(prefix, a);
}

std::vector<std::string> kept_order_parts_sql(std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view a : kKeptOrderAmounts)
    for (std::string& part : exact_parts_sql(kept_order_amount_sql(prefix, a))) out.push_back(std::move(part));
  return out;
}

std::string kept_order_amounts_odd_sql(std::string_view prefix) {
  std::string any;
  for (std::string_view a : kKeptOrderAmounts) any += (any.empty() ? "" : " OR ") + exact_odd_sql(kept_order_amount_sql(prefix, a));
  return "(" + any + ")";
}

KeptOrderSums negated(KeptOrderSums sums) {
  sums.orders = -sums.orders;
  sums.products = -sums.products;
  sums.product_count = -sums.product_count;
  for (ExactSum& a : sums.amounts) a.units = -a.units, a.count = -a.count;
  return sums;
}

void KeptOrderSums::add(const KeptOrderSums& other, std::int64_t sign) {
  orders += other.orders;
  products += sign * other.products;
  product_count += other.product_count;
  for (std::size_t a = 0; a < amounts.size(); ++a) amounts[a].add_scaled(other.amounts[a], sign);
}

Result<std::optional<std::vector<KeptOrderGroup>>> read_kept_order_groups(DbConn& conn, const KeptOrderQuery& query,
                                                                          const KeptOrderKeys& keys) {
  using namespace kept_order_parts;
  using Out = std::optional<std::vector<KeptOrderGroup>>;
  const std::optional<RangeSplit> split = split_range(query);
  if (!split) return Out{};
  if (!keys.clock.empty() && keys.clock != kClocks[split->clock]) return Out{};
  const std::optional<DayPlan> plan = day_plan(query.conditions.start, query.conditions.end);
  if (!plan) return Out{};
  GroupMap groups;
  Result<bool> taken = read_kept_rows(conn, keys, *split, *plan, groups);
  for (const DaySpan& span : plan->spans)
    if (taken && *taken) taken = read_span_orders(conn, keys, *split, span, groups);
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out{};
  // A group whose orders were all outside the range is no group of it.
  std::vector<KeptOrderGroup> out;
  out.reserve(groups.size());
  for (auto& [key, sums] : groups) {
    if (sums.orders < 0 || sums.product_count < 0) return Out{};
    if (sums.orders > 0) out.push_back({key, sums});
  }
  return Out{std::move(out)};
}

std::string kept_clock_text_sql() {
  return R"((t."day" || 'T' || printf('%02d', t."hour") || ':00:00.000Z'))";
}

Json kept_product_cell(const KeptOrderSums& sums) {
  using namespace kept_order_parts;
  return sums.product_count == 0 ? Json() : Json(sums.products);
}

namespace kept_order_parts {
KeptTableSql table_sql() {
  return {kKeptOrderSumsName, "keptOrderSums:" + std::string(kKeptOrderSumsName), declaration(), fill_sql(),
          triggers_sql(), fill_rows};
}
}  // namespace kept_order_parts

Status fill_kept_order_sums(DbConn& conn, bool in_code) {
  return fill_kept_table(conn, kept_order_parts::table_sql(), in_code);
}

Status sync_kept_order_sums(DbConn& conn) { return sync_kept_table(conn, kept_order_parts::table_sql()); }

}  // namespace mirel
