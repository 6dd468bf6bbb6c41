// The kept table of revenue sums: its declaration, its fill from the lines
// and its triggers (the readers are in kept_revenue_read.cpp).
#include "modules/accounting/kept_revenue_sums.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "modules/events/refer_names.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "store/exact_sum.hpp"
#include "store/kept_table.hpp"
#include "store/sqlite_sum.hpp"
#include "store/text_ids.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

std::string table() { return quote_identifier(kKeptRevenueSumsName); }

// The index the triggers find an order's lines on, holding every column
// they test, so that a probe reads no line itself.
constexpr std::string_view kOrderLinesIndex = kKeptRevenueOrderLinesIndex;

// What a line's cell takes of it: its rates, its order id and its four
// sums, either as expressions over the row under a prefix or as the names
// a subquery gave them.
struct LineValues {
  std::string vat, tncn, id;
  std::vector<std::string> sums;
};
// The values of the row under `prefix`, the sums computed as the
// statements do (revenue_sums.hpp).
LineValues row_values(std::string_view prefix) {
  LineValues v{row_column(prefix, "vatRate"), row_column(prefix, "tncnRate"), row_column(prefix, "referFromId"), {}};
  for (std::size_t a = 0; a < kRevenueSums.size(); ++a)
    v.sums.push_back(revenue_sum_sql(static_cast<RevenueSum>(a), prefix));
  return v;
}

// The four sums' exact parts of a pair cell, named and computed.
std::vector<std::string> part_names() { return exact_part_names(kRevenueSumColumns); }
std::vector<std::string> line_parts_sql(const LineValues& v) {
  std::vector<std::string> out;
  for (const std::string& sum : v.sums)
    for (std::string& part : exact_parts_sql(sum)) out.push_back(std::move(part));
  return out;
}

// A revenue line, as the books' FROM and WHERE take it (kRevenueLinesFrom).
std::string revenue_line_sql(std::string_view prefix) {
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text' AND {} = 1 AND {} IN ('{}', '{}', '{}', '{}'))",
                     row_column(prefix, "shopId"), row_column(prefix, "time"), row_column(prefix, "taxMoney"),
                     row_column(prefix, "referFromName"), kReferSellOrder, kReferRentOrder, kReferRepairOrder,
                     kReferReturnOrder);
}

std::string odd_line_sql(const LineValues& v) {
  std::string any = fmt::format(
      "typeof({}) NOT IN ('real', 'null') OR typeof({}) NOT IN ('real', 'null') OR "
      "typeof({}) NOT IN ('text', 'null')",
      v.vat, v.tncn, v.id);
  for (const std::string& sum : v.sums) any += " OR " + exact_odd_sql(sum);
  return "(CASE WHEN " + any + " THEN 1 ELSE 0 END)";
}

// A kind's cell of the line under `prefix`: its key values, whether the line
// has one, and whether another line `l` falls in a cell of the same key.
struct Kind {
  KeptRevenueCells cells;
  std::int64_t number() const { return static_cast<std::int64_t>(cells); }
  std::string vat(std::string_view p) const {
    return cells == KeptRevenueCells::kRatedCells ? "NULL" : row_column(p, "vatRate");
  }
  std::string tncn(std::string_view p) const {
    return cells == KeptRevenueCells::kPairCells ? row_column(p, "tncnRate") : "NULL";
  }
  std::string applies(std::string_view p) const {
    return cells == KeptRevenueCells::kRatedCells
               ? fmt::format("({} != -1 AND {} != -1)", row_column(p, "vatRate"), row_column(p, "tncnRate"))
               : "1";
  }
  std::string same_key(std::string_view p) const {
    switch (cells) {
      case KeptRevenueCells::kPairCells:
        return fmt::format("l.\"vatRate\" IS {} AND l.\"tncnRate\" IS {}", row_column(p, "vatRate"),
                           row_column(p, "tncnRate"));
      case KeptRevenueCells::kVatCells:
        return fmt::format("l.\"vatRate\" IS {}", row_column(p, "vatRate"));
      case KeptRevenueCells::kRatedCells: return "l.\"vatRate\" != -1 AND l.\"tncnRate\" != -1";
    }
    return "0";
  }
};
constexpr std::array<Kind, 3> kKinds = {Kind{KeptRevenueCells::kPairCells}, Kind{KeptRevenueCells::kVatCells},
                                        Kind{KeptRevenueCells::kRatedCells}};

// The kind's cell of the line under `p`, or of its order's other day.
std::string cell_key_sql(const Kind& k, std::string_view p) {
  return fmt::format("\"shopId\" = {} AND \"kind\" = {} AND \"vatRate\" IS {} AND \"tncnRate\" IS {}",
                     row_column(p, "shopId"), k.number(), k.vat(p), k.tncn(p));
}
std::string cell_sql(const Kind& k, std::string_view p) {
  return cell_key_sql(k, p) + " AND \"time\" = " + day_of_sql(p, "time");
}

// The other revenue lines of the order of the line under `p` in the same
// key (the line itself left out by its rowid: in an update it is already
// its new self), on the order's own covering index (kOrderLinesIndex):
// named, as the planner would otherwise take the shop's (shopId, taxMoney,
// ...) index and read every line of the shop for each line written.
std::string order_lines_sql(const Kind& k, std::string_view p) {
  return fmt::format(
      "FROM \"TaxLines\" l INDEXED BY {} WHERE l.\"referFromId\" = {} AND l.\"shopId\" = {} AND "
      "l.rowid <> {} AND {} AND {}",
      quote_identifier(kOrderLinesIndex), row_column(p, "referFromId"), row_column(p, "shopId"), row_column(p, "rowid"),
      revenue_line_sql("l."), k.same_key(p));
}
// Whether the line's order is new to (or leaves) its cell: a text order id
// with no other line in the cell.
std::string alone_sql(const Kind& k, std::string_view p) {
  return fmt::format("(typeof({}) = 'text' AND NOT EXISTS (SELECT 1 {} AND {} = {}))", row_column(p, "referFromId"),
                     order_lines_sql(k, p), day_of_sql("l.", "time"), day_of_sql(p, "time"));
}
// Whether the order has lines of the key on another day, one of those
// days, and whether it is the only one (EXISTS probes alone: a sale's lines
// mostly share their day, and the first probe then ends the work).
std::string other_day_sql(const Kind& k, std::string_view p) {
  return fmt::format("(SELECT {0} {1} AND {0} <> {2} LIMIT 1)", day_of_sql("l.", "time"), order_lines_sql(k, p),
                     day_of_sql(p, "time"));
}
std::string has_other_day_sql(const Kind& k, std::string_view p) {
  return fmt::format("EXISTS (SELECT 1 {} AND {} <> {})", order_lines_sql(k, p), day_of_sql("l.", "time"),
                     day_of_sql(p, "time"));
}
std::string one_other_day_sql(const Kind& k, std::string_view p) {
  return fmt::format("({0} AND NOT EXISTS (SELECT 1 {1} AND {2} <> {3} AND {2} <> {4}))", has_other_day_sql(k, p),
                     order_lines_sql(k, p), day_of_sql("l.", "time"), day_of_sql(p, "time"), other_day_sql(k, p));
}

// Adds (sign "+") or takes off (sign "-") the line under `p` in the kind's
// cell: an order met on one other day makes that day's cell span too (or no
// longer, once it leaves), one met on several others has them spanning
// already.
std::string move_line_sql(const Kind& k, std::string_view p, char sign) {
  const std::string guard = revenue_line_sql(p) + " AND " + k.applies(p);
  std::string out;
  if (sign == '+')
    out += fmt::format(
        "  INSERT INTO {0} (\"shopId\", \"time\", \"kind\", \"vatRate\", \"tncnRate\") SELECT {1}, {2}, {3}, {4}, {5} "
        "WHERE {6} AND NOT EXISTS (SELECT 1 FROM {0} WHERE {7});\n",
        table(), row_column(p, "shopId"), day_of_sql(p, "time"), k.number(), k.vat(p), k.tncn(p), guard,
        cell_sql(k, p));
  out += fmt::format("  UPDATE {0} SET \"spanning\" = \"spanning\" {1} 1 WHERE {2} AND {3} AND {4} AND {5} AND "
                     "\"time\" = {6};\n",
                     table(), sign, guard, alone_sql(k, p), one_other_day_sql(k, p), cell_key_sql(k, p),
                     other_day_sql(k, p));
  std::string sets = counts_sets(odd_line_sql(row_values(p)), sign) +
                     fmt::format(", \"orders\" = \"orders\" {0} {1}, \"spanning\" = \"spanning\" {0} ({1} AND {2})",
                                 sign, alone_sql(k, p), has_other_day_sql(k, p));
  if (k.cells == KeptRevenueCells::kPairCells) sets += moved_sets(part_names(), line_parts_sql(row_values(p)), sign);
  out += fmt::format("  UPDATE {} SET {} WHERE {} AND {};\n", table(), sets, guard, cell_sql(k, p));
  if (sign == '-')
    out += fmt::format("  DELETE FROM {} WHERE {} AND {} AND \"n\" = 0;\n", table(), guard, cell_sql(k, p));
  return out;
}

std::string lines_sql(std::string_view p, char sign) {
  std::string out;
  for (const Kind& k : kKinds) out += move_line_sql(k, p, sign);
  return out;
}

std::string declaration() {
  std::string out = fmt::format(
      "CREATE TABLE {} (\"shopId\" TEXT, \"time\" TEXT, \"kind\" INTEGER, \"vatRate\" REAL, \"tncnRate\" REAL, "
      "\"n\" INTEGER NOT NULL DEFAULT 0, \"odd\" INTEGER NOT NULL DEFAULT 0, \"orders\" INTEGER NOT NULL DEFAULT 0, "
      "\"spanning\" INTEGER NOT NULL DEFAULT 0",
      table());
  for (const std::string& p : part_names()) out += ", " + p + " INTEGER NOT NULL DEFAULT 0";
  return out + fmt::format(");\nCREATE INDEX {} ON {} (\"shopId\", \"kind\", \"time\", \"vatRate\", \"tncnRate\")",
                           quote_identifier(std::string(kKeptRevenueSumsName) + "_key"), table());
}

// The lines are read once, grouped per (day, rate pair, order) into a
// temporary table; each kind's cells are then made from those groups (the
// VAT kind's and the rated kind's by grouping them again), an order counted
// spanning in each of its cells when it has cells of the key on more than
// one day. Every amount the groups carry is a count or an exact part, so the
// second grouping sums them as the lines would. A subquery computes each
// line's four sums once (its LIMIT keeps it from being folded into the
// grouping, which would compute each sum again for every part).
std::string fill_sql() {
  constexpr const char* kGroups = "temp.\"kept_revenue_fill_groups\"";
  LineValues named{"kv", "kt", "rid", {}};
  std::string values;
  const LineValues row = row_values("l.");
  for (std::size_t a = 0; a < row.sums.size(); ++a) {
    named.sums.push_back("v" + std::to_string(a));
    values += fmt::format(", {} {}", row.sums[a], named.sums[a]);
  }
  const std::vector<std::string> line_parts = line_parts_sql(named), part_cols = part_names();
  std::string parts, sums, names;
  for (std::size_t i = 0; i < line_parts.size(); ++i) {
    parts += fmt::format(", TOTAL({}) p{}", line_parts[i], i);
    sums += fmt::format(", TOTAL(d.p{})", i);
    names += ", " + part_cols[i];
  }
  std::string out = fmt::format(
      "DROP TABLE IF EXISTS {0};\nCREATE TEMP TABLE \"kept_revenue_fill_groups\" AS SELECT s, dy, kv, kt, CASE WHEN "
      "typeof(rid) = 'text' THEN rid END id, COUNT(*) c, TOTAL({1}) o{2} FROM (SELECT l.\"shopId\" s, {3} dy, "
      "l.\"vatRate\" kv, l.\"tncnRate\" kt, l.\"referFromId\" rid{4} FROM \"TaxLines\" l WHERE {5} LIMIT -1) GROUP BY 1, "
      "2, 3, 4, 5;\n",
      kGroups, odd_line_sql(named), parts, day_of_sql("l.", "time"), values, revenue_line_sql("l."));
  for (const Kind& k : kKinds) {
    const bool pair = k.cells == KeptRevenueCells::kPairCells;
    // The groups of the kind's key: the pair kind's are the groups; the VAT
    // kind's key drops the personal rate, the rated kind's both rates (of
    // lines with both rates set).
    const bool rated = k.cells == KeptRevenueCells::kRatedCells;
    const std::string groups =
        pair ? fmt::format("SELECT * FROM {}", kGroups)
             : fmt::format("SELECT s, dy, {0} kv, NULL kt, id, SUM(c) c, TOTAL(o) o FROM {1} WHERE {2} GROUP BY s, dy, "
                           "{0}, id",
                           rated ? "NULL" : "kv", kGroups, rated ? "kv != -1 AND kt != -1" : "1");
    out += fmt::format(
        "WITH d AS ({0}), m AS (SELECT s, kv, kt, id FROM d WHERE id IS NOT NULL GROUP BY 1, 2, 3, 4 HAVING COUNT(*) > "
        "1) INSERT INTO {1} (\"shopId\", \"time\", \"kind\", \"vatRate\", \"tncnRate\", \"n\", \"odd\", \"orders\", "
        "\"spanning\"{2}) SELECT d.s, d.dy, {3}, d.kv, d.kt, SUM(d.c), TOTAL(d.o), COUNT(d.id), COUNT(m.id){4} FROM d "
        "LEFT JOIN m ON m.s = d.s AND m.kv IS d.kv AND m.kt IS d.kt AND m.id = d.id GROUP BY d.s, d.dy, d.kv, d.kt;\n",
        groups, table(), pair ? names : "", k.number(), pair ? sums : "");
  }
  return out + fmt::format("DROP TABLE {};\n", kGroups);
}

// The fill in code (KeptTableSql's contract): each line's four sums
// computed by SQLite, as the fill's subquery computes them, its count and
// exact parts added per (shop, day, rate pair, order) group, and each kind's
// cells made from those groups as fill_sql makes them, in the order its
// GROUP BY gives them; a rate is keyed by its bits. It declines a line
// whose keys the statement would group by type or collation (a shop id that
// is no text, a rate neither REAL nor null or -0.0, an order id neither text
// nor null).
constexpr std::size_t kPartCount = kRevenueSums.size() * kExactSumParts.size();
using Rate = std::optional<double>;

// A rate as a key's integer: its bits, or for null those of a NaN, which
// no column holds (SQLite stores a NaN as null). With -0.0 refused
// (read_rate), equal codes are equal rates.
constexpr std::uint64_t kNullRate = 0x7FF8000000000001u;
std::uint64_t rate_code(const Rate& r) { return r ? std::bit_cast<std::uint64_t>(*r) : kNullRate; }

struct LineGroup {
  std::uint32_t shop = 0, day = 0, id = 0;  // text ids; id 0 for null, else the order's id + 1
  Rate vat, tncn;
  std::int64_t lines = 0, odd = 0;
  std::array<std::int64_t, kPartCount> parts{};
};
struct LineGroups {
  TextIds shops, days, orders;
  std::vector<LineGroup> groups;
};

struct Cell {
  std::uint32_t shop = 0, day = 0;
  Rate vat, tncn;
  std::int64_t lines = 0, odd = 0, orders = 0, spanning = 0;
  std::array<std::int64_t, kPartCount> parts{};
};

// GROUP BY's order of REAL-or-null rates: null first, then by value.
bool rate_before(const Rate& a, const Rate& b) { return !a ? b.has_value() : b && *a < *b; }

// A REAL-or-null column as a rate; false for anything that is no such
// rate, or -0.0 (which groups with 0.0 under either's value).
bool read_rate(const Stmt& st, int col, Rate& out) {
  if (st.is_null(col)) {
    out.reset();
    return true;
  }
  if (st.column_type(col) != SQLITE_FLOAT) return false;
  out = st.real(col);
  return !(*out == 0 && std::signbit(*out));
}

// The groups of the revenue lines; std::nullopt when a line's keys are not
// of the types fill_rows takes.
Result<std::optional<LineGroups>> line_groups(DbConn& conn) {
  std::string sql = fmt::format(R"(SELECT l."shopId", {}, l."vatRate", l."tncnRate", l."referFromId")",
                                day_of_sql("l.", "time"));
  for (std::size_t a = 0; a < kRevenueSums.size(); ++a)
    sql += ", " + revenue_sum_sql(static_cast<RevenueSum>(a), "l.");
  sql += " FROM \"TaxLines\" l WHERE " + revenue_line_sql("l.");
  auto st = conn.prepare_uncached(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  LineGroups out;
  KeyIndex<5> at;  // shop, day, rates, order
  bool taken = true;
  auto walked = take_every_row(*st, [&](Stmt& row) {
    Rate vat, tncn;
    if (row.column_type(0) != SQLITE_TEXT || !read_rate(row, 2, vat) || !read_rate(row, 3, tncn) ||
        !(row.is_null(4) || row.column_type(4) == SQLITE_TEXT))
      return taken = false;
    const std::uint32_t shop = out.shops.id_of(row.text_view(0)), day = out.days.id_of(row.text_view(1));
    const std::uint32_t id = row.is_null(4) ? 0 : out.orders.id_of(row.text_view(4)) + 1;
    const auto [group, added] = at.emplace({shop, day, rate_code(vat), rate_code(tncn), id});
    if (added) out.groups.push_back({shop, day, id, vat, tncn});
    LineGroup& g = out.groups[group];
    ++g.lines;
    bool carried = true;
    for (std::size_t a = 0; a < kRevenueSums.size(); ++a)
      carried &= add_value_parts(row, 5 + static_cast<int>(a),
                                 std::span(g.parts).subspan(a * kExactSumParts.size()).first<kExactSumParts.size()>());
    g.odd += carried ? 0 : 1;
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!taken) return std::optional<LineGroups>();
  return std::optional(std::move(out));
}

// The kind's cells of the groups, in the order of fill_sql's GROUP BY. The
// kind's regrouping (its key's rates, the day and the order) makes one row
// of each order's groups of a day: a cell counts each such row with an
// order, and those of an order with rows on more than one day as spanning.
std::vector<Cell> kind_cells(const Kind& k, const LineGroups& lines) {
  const bool pair = k.cells == KeptRevenueCells::kPairCells, rated = k.cells == KeptRevenueCells::kRatedCells;
  KeyIndex<4> cell_at;  // shop, day, rates
  std::vector<Cell> cells;
  // The groups with an order: the order (shop, rates, order id), the day
  // and the cell.
  struct OrderDay {
    std::array<std::uint64_t, 5> key;
    std::uint32_t cell;
  };
  std::vector<OrderDay> order_days;
  for (const LineGroup& g : lines.groups) {
    if (rated && !(g.vat && g.tncn && *g.vat != -1 && *g.tncn != -1)) continue;
    const Rate vat = rated ? Rate() : g.vat, tncn = pair ? g.tncn : Rate();
    const std::uint64_t v = rate_code(vat), t = rate_code(tncn);
    const auto [cell, added] = cell_at.emplace({g.shop, g.day, v, t});
    if (added) cells.push_back({g.shop, g.day, vat, tncn});
    Cell& c = cells[cell];
    c.lines += g.lines;
    c.odd += g.odd;
    if (pair) add_exact_parts(c.parts, g.parts);
    if (g.id != 0) order_days.push_back({{g.shop, v, t, g.id, g.day}, cell});
  }
  // By order, then day: an order's groups of one day are one regrouped row
  // (of one cell: its key is the row's without the order).
  std::ranges::sort(order_days, {}, &OrderDay::key);
  const auto same_order = [](const OrderDay& a, const OrderDay& b) {
    return std::equal(a.key.begin(), a.key.end() - 1, b.key.begin());
  };
  for (std::size_t first = 0, end = 0; first < order_days.size(); first = end) {
    std::int64_t days = 1;
    for (end = first + 1; end < order_days.size() && same_order(order_days[first], order_days[end]); ++end)
      if (order_days[end].key != order_days[end - 1].key) ++days;
    for (std::size_t i = first; i < end; ++i) {
      if (i != first && order_days[i].key == order_days[i - 1].key) continue;
      ++cells[order_days[i].cell].orders;
      if (days > 1) ++cells[order_days[i].cell].spanning;
    }
  }
  const std::vector<std::uint32_t> shop_at = lines.shops.places(), day_at = lines.days.places();
  std::sort(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) {
    if (a.shop != b.shop) return shop_at[a.shop] < shop_at[b.shop];
    if (a.day != b.day) return day_at[a.day] < day_at[b.day];
    if (rate_before(a.vat, b.vat) || rate_before(b.vat, a.vat)) return rate_before(a.vat, b.vat);
    return rate_before(a.tncn, b.tncn);
  });
  return cells;
}

Result<bool> fill_rows(DbConn& conn) {
  auto lines = line_groups(conn);
  if (!lines) return fail(lines.error());
  if (!*lines) return false;
  std::array<std::vector<Cell>, kKinds.size()> cells;
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    cells[k] = kind_cells(kKinds[k], **lines);
    for (const Cell& c : cells[k])
      if (!exact_parts_total(c.parts, c.lines)) return false;
  }
  std::string names, marks;
  for (const std::string& p : part_names()) names += ", " + p, marks += ", ?";
  auto pair_insert = conn.prepare_uncached(fmt::format(
      "INSERT INTO {} (\"shopId\", \"time\", \"kind\", \"vatRate\", \"tncnRate\", \"n\", \"odd\", \"orders\", "
      "\"spanning\"{}) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?{})",
      table(), names, marks));
  auto insert = conn.prepare_uncached(
      fmt::format("INSERT INTO {} (\"shopId\", \"time\", \"kind\", \"vatRate\", \"tncnRate\", \"n\", \"odd\", "
                  "\"orders\", \"spanning\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  table()));
  if (!pair_insert) return fail(pair_insert.error());
  if (!insert) return fail(insert.error());
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const bool pair = kKinds[k].cells == KeptRevenueCells::kPairCells;
    Stmt& st = pair ? *pair_insert : *insert;
    for (const Cell& c : cells[k]) {
      const auto rate = [&](int at, const Rate& r) { r ? st.bind(at, *r) : st.bind(at, nullptr); };
      st.bind_static(1, (*lines)->shops.text(c.shop)).bind_static(2, (*lines)->days.text(c.day));
      st.bind(3, kKinds[k].number());
      rate(4, c.vat);
      rate(5, c.tncn);
      st.bind(6, c.lines).bind(7, c.odd).bind(8, c.orders).bind(9, c.spanning);
      if (pair)
        for (std::size_t i = 0; i < kPartCount; ++i) st.bind(10 + static_cast<int>(i), c.parts[i]);
      if (auto r = st.run(); !r) return fail(r.error());
    }
  }
  return true;
}

std::string triggers_sql() {
  const std::string index = fmt::format(
      "CREATE INDEX IF NOT EXISTS {} ON \"TaxLines\" (\"referFromId\", \"shopId\", \"time\", \"vatRate\", "
      "\"tncnRate\", \"taxMoney\", \"referFromName\");\n",
      quote_identifier(kOrderLinesIndex));
  return index + kept_row_triggers_sql({kKeptRevenueSumsName, "TaxLines",
                                        {"shopId", "time", "taxMoney", "referFromName", "referFromId", "vatRate",
                                       "tncnRate", "netAmount"},
                                      lines_sql("NEW.", '+'), lines_sql("OLD.", '-'), revenue_line_sql("NEW."),
                                      revenue_line_sql("OLD.")});
}

KeptTableSql table_sql() {
  return {kKeptRevenueSumsName, "keptRevenueSums:" + std::string(kKeptRevenueSumsName), declaration(), fill_sql(),
          triggers_sql(), fill_rows};
}

}  // namespace

Status fill_kept_revenue_sums(DbConn& conn, bool in_code) { return fill_kept_table(conn, table_sql(), in_code); }

Status sync_kept_revenue_sums(DbConn& conn) { return sync_kept_table(conn, table_sql()); }

}  // namespace mirel
