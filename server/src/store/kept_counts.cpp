/*
 * Generates the SQL that keeps row counts, distinct-key counts and amount totals in tables of
 * their own, and reads those tables back. Each kind starts from a KeptKey, from which the same key
 * expressions go into the fill over existing rows and into the triggers that follow later writes,
 * so both land on the same kept row. The two counts are rebuilt by one script at each sync, while
 * the totals go through sync_kept_table. The reads rely on the matching sync having run. A read of
 * the totals can also decline to answer, which sends the caller back to the rows themselves.
 */
#include "store/kept_counts.hpp"

#include <fmt/format.h>

#include "store/exact_sum.hpp"
#include "store/kept_table.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

namespace {

// The key of a count's rows: the counted table's name, the shop and the
// value (and the key), each compared with =, since a row with a null one
// is not counted.
KeptKey count_key(std::string_view counts, std::string_view table, std::string_view column,
                  std::string_view key = {}) {
  // The table's literal must stay the first column, as count_sql takes it from there for its
  // DELETE. The counted column is not part of the key, so two counts of one table by different
  // columns would share rows.
  KeptKey out{counts,
              {{"tbl", "TEXT NOT NULL", KeyMatch::Equal, key_literal, quote_text_literal(table)},
               {"shopId", "TEXT NOT NULL", KeyMatch::Equal},
               {"type", "INTEGER NOT NULL", KeyMatch::Equal, row_column, std::string(column)}}};
  // The key is declared without a type, so SQLite stores its values unconverted and the number 1
  // and the text '1' stay two keys.
  if (!key.empty()) out.columns.push_back({"key", "NOT NULL", KeyMatch::Equal, row_column, std::string(key)});
  return out;
}

// Whether the row under `prefix` is counted: none of its key's values null.
std::string counted_sql(const KeptKey& key, std::string_view prefix) {
  // The literal column is passed over because it is a constant and cannot be null. With a key,
  // three tests are joined: the shop, the counted column and the key.
  std::string out;
  for (const KeptKeyColumn& c : key.columns)
    if (c.value != key_literal)
      out += (out.empty() ? "" : " AND ") + c.value_of(prefix) + " IS NOT NULL";
  return out;
}

// The counts' table (`declared`), the rebuild of the count from the rows and
// its triggers, through the shared trigger maker: a row counted adds one to
// its key's count; one taken off takes one off, and with `drop_empty` the
// key's row goes with its last row.
std::string count_sql(const KeptKey& key, std::string_view declared, std::string_view table,
                      std::string_view triggers, bool drop_empty) {
  std::vector<std::string_view> watched;
  // Only columns of the counted table can be watched, and the literal has none behind it.
  for (const KeptKeyColumn& c : key.columns)
    if (c.value != key_literal) watched.push_back(c.from());
  const std::string counts = quote_identifier(key.table), literal = key.columns[0].source;
  // The first row of a key inserts it with n = 1, and each later one meets the conflict and adds
  // 1.
  const std::string add = key.upsert_sql("NEW.", counted_sql(key, "NEW."), ", \"n\"", ", 1", "\"n\" = \"n\" + 1");
  const std::string take_off = "\"n\" = \"n\" - 1";
  // Whether an emptied row may stay depends on the read: read_kept_count takes "n", where a 0 left
  // behind is a right answer, but read_kept_key_count counts the rows themselves, so a key left at
  // 0 would still be counted as a distinct value.
  const std::string take = drop_empty ? key.take_sql("OLD.", counted_sql(key, "OLD."), take_off)
                                      : key.update_sql("OLD.", counted_sql(key, "OLD."), take_off);
  // The counts' table is shared by the counted tables, so only this table's rows are cleared
  // before the refill. Without the DELETE, groups that no longer have any rows would survive a
  // rebuild.
  return fmt::format("\n{};\nDELETE FROM {} WHERE \"tbl\" = {};\n{}", declared, counts, literal,
                     key.fill_sql(table, counted_sql(key, ""), ", \"n\"", ", COUNT(*)")) +
         kept_row_triggers_sql(
             {triggers, table, watched, add, take, counted_sql(key, "NEW."), counted_sql(key, "OLD.")});
}

}  // namespace

std::string kept_count_sql(const KeptCount& c) {
  constexpr std::string_view kDeclared = R"sql(CREATE TABLE IF NOT EXISTS "LocalRowCounts" (
  "tbl" TEXT NOT NULL, "shopId" TEXT NOT NULL, "type" INTEGER NOT NULL, "n" INTEGER NOT NULL,
  PRIMARY KEY ("tbl", "shopId", "type")))sql";
  return count_sql(count_key("LocalRowCounts", c.table, c.column), kDeclared, c.table, c.triggers, false);
}

Status sync_kept_count(DbConn& conn, const KeptCount& count) { return conn.exec(kept_count_sql(count)); }

namespace {

// The integer the statement gives for (table, shop, value), 0 for no row.
Result<std::int64_t> read_count_row(DbConn& conn, std::string_view sql, std::string_view table,
                                    std::string_view shop_id, std::int64_t value) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind(1, table).bind(2, shop_id).bind(3, value);
  auto row = st->step();
  if (!row) return fail(row.error());
  // No row means nothing was ever counted under this key, which is the same answer as a row at 0.
  // The number is copied out before the reset ends the statement's read.
  const std::int64_t n = *row ? st->int64(0) : 0;
  sqlite3_reset(st->raw());
  return n;
}

}  // namespace

Result<std::int64_t> read_kept_count(DbConn& conn, const KeptCount& count, std::string_view shop_id,
                                     std::int64_t value) {
  // The three values make up the whole primary key, so at most one row answers.
  return read_count_row(conn,
                        "SELECT \"n\" FROM \"LocalRowCounts\" WHERE \"tbl\" = ? AND \"shopId\" = ? AND \"type\" = ?",
                        count.table, shop_id, value);
}

std::string kept_key_count_sql(const KeptKeyCount& c) {
  constexpr std::string_view kDeclared = R"sql(CREATE TABLE IF NOT EXISTS "LocalKeyCounts" (
  "tbl" TEXT NOT NULL, "shopId" TEXT NOT NULL, "type" INTEGER NOT NULL, "key" NOT NULL, "n" INTEGER NOT NULL,
  PRIMARY KEY ("tbl", "shopId", "type", "key")) WITHOUT ROWID)sql";
  return count_sql(count_key("LocalKeyCounts", c.table, c.column, c.key), kDeclared, c.table, c.triggers, true);
}

Status sync_kept_key_count(DbConn& conn, const KeptKeyCount& count) { return conn.exec(kept_key_count_sql(count)); }

Result<std::int64_t> read_kept_key_count(DbConn& conn, const KeptKeyCount& count, std::string_view shop_id,
                                         std::int64_t value) {
  // Each kept row stands for one distinct key, so the rows are counted and "n" is not looked at:
  // keys a, a and b are two rows, giving 2.
  return read_count_row(conn,
                        "SELECT COUNT(*) FROM \"LocalKeyCounts\" WHERE \"tbl\" = ? AND \"shopId\" = ? AND \"type\" = ?",
                        count.table, shop_id, value);
}

namespace {

// The odd flag, the magnitude and the carried sums must all judge amounts by the same types;
// otherwise an amount left out of a sum could go unflagged.
constexpr auto kKeptTotalsTypes = WholeUnitTypes::IntegerOrReal;

std::string carried_total(const std::string& v) { return whole_units_sql(v, kKeptTotalsTypes); }

// The kept table's columns: "shopId", the column, the cut keys, "n", "odd",
// "magnitude", the amounts.
std::vector<std::string_view> kept_totals_columns(const KeptTotals& t) {
  // This order is relied on by position: the declaration, the fill, the upsert and the read all
  // index into it. With one cut key, it is at 2, "n" at 3, "odd" at 4, "magnitude" at 5 and the
  // first amount at 6.
  std::vector<std::string_view> names = {"shopId", t.column};
  names.insert(names.end(), t.cut_keys.begin(), t.cut_keys.end());
  names.insert(names.end(), {"n", "odd", "magnitude"});
  names.insert(names.end(), t.amounts.begin(), t.amounts.end());
  return names;
}

// The result is never null: 2.7 gives 2, -2.7 gives -2, and a null falls into the same group as 0.
std::string cut_key(std::string_view prefix, std::string_view key) {
  return "CAST(COALESCE(" + row_column(prefix, key) + ", 0) AS INTEGER)";
}

// The kept row of a source row: its shop, its column as stored, its cut
// keys, each compared with =.
KeptKey totals_key(const KeptTotals& t) {
  KeptKey key{t.name, {{"shopId", "TEXT NOT NULL", KeyMatch::Equal}, {t.column, "NOT NULL", KeyMatch::Equal}}};
  for (std::string_view k : t.cut_keys) key.columns.push_back({k, "INTEGER NOT NULL", KeyMatch::Equal, cut_key});
  return key;
}

// A row's odd flag (1 when an amount is not carried, else 0) and its
// magnitude (the carried amounts' absolute values added).
std::vector<std::string> amount_values(const KeptTotals& t, std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view a : t.amounts) out.push_back(row_column(prefix, a));
  return out;
}
// An amount of 2.5 is 10240 units of 1/4096 and is carried; 0.1 is no whole number of them and
// makes the row odd.
std::string odd_row(const KeptTotals& t, std::string_view prefix) {
  return whole_units_odd_sql(amount_values(t, prefix), kKeptTotalsTypes);
}
// Absolute values keep opposite amounts from hiding each other: 3 and -3 sum to 0, yet their
// magnitude is that of 6, which bounds any partial sum on the way.
std::string row_magnitude(const KeptTotals& t, std::string_view prefix) {
  return whole_units_magnitude_sql(amount_values(t, prefix), kKeptTotalsTypes);
}

// One source row's values as a kept row after its key (aggregated when
// `grouped`), in kept_totals_columns order, each after ", ".
std::string kept_row_values(const KeptTotals& t, std::string_view prefix, bool grouped) {
  // TOTAL adds in doubles and so cannot fail with SUM's integer overflow; whole results become
  // integers again in the INTEGER columns.
  const auto agg = [&](const std::string& e) { return grouped ? "TOTAL(" + e + ")" : e; };
  std::string out =
      fmt::format(", {}, {}, {}", grouped ? "COUNT(*)" : "1", agg(odd_row(t, prefix)), agg(row_magnitude(t, prefix)));
  for (std::string_view a : t.amounts) out += ", " + agg(carried_total(row_column(prefix, a)));
  return out;
}

// Cut keys and amounts are not tested, since a null in them still leaves a row to be counted. The
// fill and both trigger sides share this test, so a row is taken off only if it was added.
std::string kept_row_test(const KeptTotals& t, std::string_view prefix) {
  return fmt::format("{} IS NOT NULL AND {} IS NOT NULL", row_column(prefix, "shopId"), row_column(prefix, t.column));
}

// WITHOUT ROWID stores the rows in primary key order, so the groups of one shop and value lie
// together, sorted by their cut keys.
std::string kept_totals_declaration(const KeptTotals& t) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const KeptKey key = totals_key(t);
  std::string out = "CREATE TABLE " + quote_identifier(t.name) + " (" + key.declared();
  for (std::size_t i = key.columns.size(); i < names.size(); ++i)
    out += ", " + quote_identifier(names[i]) + " INTEGER NOT NULL";
  return out + ", PRIMARY KEY (" + key.names() + ")) WITHOUT ROWID";
}

// Adds NEW's row to its group.
std::string add_new_row(const KeptTotals& t) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const std::size_t keys = 2 + t.cut_keys.size();
  std::string sets;
  // In an upsert, "excluded" is the row that the insert would have added, so each set adds one
  // source row's share to the group.
  for (std::size_t i = keys; i < names.size(); ++i)
    sets += fmt::format("{0}{1} = {1} + excluded.{1}", i > keys ? ", " : "", quote_identifier(names[i]));
  return totals_key(t).upsert_sql("NEW.", kept_row_test(t, "NEW."), ", " + quoted_names(names, keys),
                                  kept_row_values(t, "NEW.", false), sets);
}

// Takes OLD's row off its group.
std::string take_old_row(const KeptTotals& t) {
  // The values are worked out from OLD by the same expressions that added them, so the subtraction
  // undoes the addition exactly. The group's row stays at n = 0 when its last row goes, and
  // read_kept_totals passes over it.
  std::string sets = counts_sets(odd_row(t, "OLD."), '-') +
                     fmt::format(", \"magnitude\" = \"magnitude\" - ({})", row_magnitude(t, "OLD."));
  for (std::string_view a : t.amounts)
    sets += fmt::format(", {0} = {0} - {1}", quote_identifier(a), carried_total(row_column("OLD.", a)));
  return totals_key(t).update_sql("OLD.", kept_row_test(t, "OLD."), sets);
}

std::string kept_totals_triggers(const KeptTotals& t) {
  // Every column that enters the key or a kept value has to be listed, or an update of it alone
  // would leave the totals stale.
  std::vector<std::string_view> watched = {"shopId", t.column};
  watched.insert(watched.end(), t.cut_keys.begin(), t.cut_keys.end());
  watched.insert(watched.end(), t.amounts.begin(), t.amounts.end());
  return kept_row_triggers_sql({t.name, t.table, std::move(watched), add_new_row(t), take_old_row(t)});
}

}  // namespace

Status sync_kept_totals(DbConn& conn, const KeptTotals& t) {
  const KeptKey key = totals_key(t);
  const std::string fill = key.fill_sql(t.table, kept_row_test(t, ""),
                                        ", " + quoted_names(kept_totals_columns(t), key.columns.size()),
                                        kept_row_values(t, "", true));
  return sync_kept_table(
      conn, {t.name, "keptTotals:" + std::string(t.name), kept_totals_declaration(t), fill, kept_totals_triggers(t)});
}

Result<std::optional<std::vector<KeptTotalsGroup>>> read_kept_totals(DbConn& conn, const KeptTotals& t,
                                                                     std::string_view shop_id, const SqlValue& value) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const std::size_t keys = 2 + t.cut_keys.size();
  // Selecting from name 2 on puts the cut keys first in the result, then "n", "odd", "magnitude"
  // and the amounts. With two cut keys these are columns 0 and 1, then 2, 3, 4, and 5 onward.
  auto st = conn.prepare(fmt::format("SELECT {} FROM {} WHERE \"shopId\" = ? AND {} = ? AND \"n\" > 0 ORDER BY {}",
                                     quoted_names(names, 2), quote_identifier(t.name),
                                     quote_identifier(t.column), quoted_names(names, 2, keys)));
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, value);
  std::vector<KeptTotalsGroup> groups;
  // Oddness and magnitude are gathered over all the groups read, not group by group, so a caller
  // may also add the groups together and stay exact.
  double magnitude = 0;
  bool exact = true;
  const int cut = static_cast<int>(t.cut_keys.size());
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (st->int64(cut + 1) != 0) exact = false;
    magnitude += st->real(cut + 2);
    KeptTotalsGroup& g = groups.emplace_back();
    for (int i = 0; i < cut; ++i) g.keys.push_back(st->int64(i));
    g.rows = st->int64(cut);
    for (std::size_t a = 0; a < t.amounts.size(); ++a)
      g.sums.push_back(st->real(cut + 3 + static_cast<int>(a)) / kWholeUnitsPerOne);
  }
  sqlite3_reset(st->raw());
  // Having no groups is an answer, an empty list; nullopt means only that the kept sums cannot be
  // vouched for.
  if (!exact || !whole_units_exact(magnitude)) return std::optional<std::vector<KeptTotalsGroup>>();
  return std::optional(std::move(groups));
}

}  // namespace mirel
