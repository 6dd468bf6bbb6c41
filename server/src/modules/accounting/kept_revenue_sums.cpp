// The kept table of revenue sums: its declaration, its fill from the lines
// and its triggers (the readers are in kept_revenue_read.cpp).
#include "modules/accounting/kept_revenue_sums.hpp"

#include <array>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "modules/events/refer_names.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "store/exact_sum.hpp"
#include "store/kept_table.hpp"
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
  std::string sets = fmt::format(
      "\"n\" = \"n\" {0} 1, \"odd\" = \"odd\" {0} {1}, \"orders\" = \"orders\" {0} {2}, \"spanning\" = \"spanning\" "
      "{0} ({2} AND {3})",
      sign, odd_line_sql(row_values(p)), alone_sql(k, p), has_other_day_sql(k, p));
  if (k.cells == KeptRevenueCells::kPairCells) {
    const std::vector<std::string> names = part_names(), parts = line_parts_sql(row_values(p));
    for (std::size_t i = 0; i < names.size(); ++i) sets += fmt::format(", {0} = {0} {1} {2}", names[i], sign, parts[i]);
  }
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

}  // namespace

Status sync_kept_revenue_sums(DbConn& conn) {
  return sync_kept_table(conn, {kKeptRevenueSumsName, "keptRevenueSums:" + std::string(kKeptRevenueSumsName),
                                declaration(), fill_sql(), triggers_sql()});
}

}  // namespace mirel
