/*
 * Builds the SQL that declares, fills and maintains summary tables derived from a source table,
 * and plans how a reader combines their per-day rows with rows at the range's edges. One KeptKey
 * feeds the declaration, the fill and the triggers' matching, so its column order binds them all.
 * An update trigger takes OLD off, then adds NEW. sync_kept_table compares the definition text
 * with the one in LocalKV, rebuilds on a difference and recreates the triggers in one transaction.
 */
#include "store/kept_table.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/test_hook.hpp"
#include "store/derived_structures.hpp"
#include "store/kv.hpp"
#include "text/sql_identifier.hpp"
#include "text/time.hpp"

namespace mirel {
namespace {

// The date after `day` ("YYYY-MM-DD"), when `day` is one.
std::optional<std::string> next_date(std::string_view day) {
  const auto millis = parse_rfc3339_millis(std::string(day) + "T00:00:00.000Z");
  if (!millis || millis_to_iso_text(*millis).substr(0, 10) != day) return std::nullopt;
  const std::string next = millis_to_iso_text(*millis + kDayMillis);
  return next.size() >= 10 ? std::optional(next.substr(0, 10)) : std::nullopt;
}

}  // namespace

std::string row_column(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + quote_identifier(name);
}

std::string day_of_sql(std::string_view prefix, std::string_view clock) {
  // The inner cast makes substr count bytes, not characters, and the outer one gives a text again,
  // since a blob never equals a text in SQLite.
  return "CAST(substr(CAST(" + row_column(prefix, clock) + " AS BLOB), 1, 10) AS TEXT)";
}

namespace {

// The milliseconds since its UTC midnight of a canonical time text.
std::optional<std::int64_t> millis_into_day(std::string_view text) {
  const auto millis = parse_rfc3339_millis(text);
  if (!millis || millis_to_iso_text(*millis) != text) return std::nullopt;
  // The remainder keeps the sign of the dividend, so the second step lifts times before 1970 into
  // range: -1 stays -1, then becomes 86399999.
  return ((*millis % kDayMillis) + kDayMillis) % kDayMillis;
}

// For an inclusive range from 2023-12-31T17:00:00.000Z to 2024-12-31T16:59:59.999Z, the start is
// 17 hours into its day, so its 7 hours inside are read from the rows and first is 2024-01-01. The
// end has 17 hours inside, so its day is kept whole, last is 2025-01-01, and the rows after the
// end are taken off.
std::optional<DayPlan> plan_days(std::string_view start, std::string_view end, RangeEnd range_end) {
  if (start.size() < 10 || end.size() < 10 || end < start) return std::nullopt;
  const std::string start_day(start.substr(0, 10)), end_day(end.substr(0, 10));
  auto after_start = next_date(start_day), after_end = next_date(end_day);
  if (!after_start || !after_end) return std::nullopt;
  // A range with no whole day between its edge days (a local day, which
  // spans two UTC days at +7) is read from its rows: one statement over
  // them costs less than a kept row and an edge read, whose rows each carry
  // their exactness checks.
  if (!(*after_start < end_day)) return std::nullopt;
  const bool inclusive = range_end == RangeEnd::Inclusive;
  // Each edge by the clock span of its day's parts: the start day's part
  // inside is [start, midnight), the end day's [midnight, end] (one
  // millisecond more than [midnight, end)).
  const std::optional<std::int64_t> into_start = millis_into_day(start), into_end = millis_into_day(end);
  // A bound whose date is valid but whose text is no canonical time has no clock span: its day is
  // not taken whole, and its inside part is read by text comparison.
  const std::int64_t end_inside = into_end ? *into_end + (inclusive ? 1 : 0) : 0;
  bool start_whole = into_start && 2 * *into_start < kDayMillis;
  bool end_whole = into_end && 2 * end_inside > kDayMillis;
  DayPlan plan{start_whole ? start_day : *after_start, end_whole ? *after_end : end_day, {}, std::string(start),
               std::string(end), range_end};
  if (!(plan.first < plan.last)) return std::nullopt;
  const std::string s(start), e(end);
  // A span of no clock length is left out: a start at midnight takes its
  // day whole with nothing off, an exclusive end at midnight or an
  // inclusive one at 23:59:59.999 reads nothing of its last day.
  if (!(start_whole && *into_start == 0))
    plan.spans.push_back(start_whole ? DaySpan{start_day, s, true, false, -1}
                                     : DaySpan{s, plan.first, true, false, 1});
  const bool end_empty = into_end && (end_whole ? end_inside == kDayMillis : end_inside == 0);
  if (!end_empty)
    plan.spans.push_back(end_whole ? DaySpan{e, plan.last, !inclusive, false, -1}
                                   : DaySpan{plan.last, e, true, inclusive, 1});
  return plan;
}

}  // namespace

std::string DaySpan::sql(std::string_view column) const {
  return fmt::format("{0} {1} ? AND {0} {2} ?", column, from_inclusive ? ">=" : ">", to_inclusive ? "<=" : "<");
}

bool DayPlan::subtracts() const {
  return std::ranges::any_of(spans, [](const DaySpan& s) { return s.sign < 0; });
}

// A bare date sorts before the time texts of that day, so max picks the range's start only when it
// sorts after the day itself. An end on a later day leaves the next date as the exclusive upper
// bound.
DaySpan DayPlan::inside_of(std::string_view day) const {
  const std::string next = next_date(day).value_or(std::string(day));
  const bool ends_inside = end < next;
  return DaySpan{std::max(start, std::string(day)), ends_inside ? end : next, true,
                 ends_inside && range_end == RangeEnd::Inclusive, 1};
}

std::optional<DayPlan> day_plan(std::string_view start, std::string_view end, RangeEnd range_end) {
  return plan_days(start, end, range_end);
}

// IS NOT compares nulls as values, where <> would give null and miss a change to or from null. The
// typeof test catches a change that compares equal, such as 1 to 1.0.
std::string watched_values_changed_sql(const std::vector<std::string_view>& watched) {
  std::string changed;
  for (std::string_view w : watched)
    changed += fmt::format("{0}OLD.{1} IS NOT NEW.{1} OR typeof(OLD.{1}) <> typeof(NEW.{1})",
                           changed.empty() ? "" : " OR ", quote_identifier(w));
  return changed;
}

// The watched list must not be empty, as UPDATE OF needs a column, and kept_new and kept_old go
// together, because the update condition joins both.
std::string kept_row_triggers_sql(const KeptRowTriggers& t) {
  const std::string base(t.name);
  const std::string source = quote_identifier(t.source);
  const bool guarded = !t.kept_new.empty();
  const auto when = [](const std::string& condition) { return condition.empty() ? "" : "WHEN " + condition + " "; };
  std::string out;
  for (const char* what : {"insert", "delete", "update"})
    out += fmt::format("DROP TRIGGER IF EXISTS {};\n", quote_identifier(base + "_" + what));
  out += fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} FOR EACH ROW {}BEGIN\n{}END;\n",
                     quote_identifier(base + "_insert"), source, when(t.kept_new), t.add_new);
  out += fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} FOR EACH ROW {}BEGIN\n{}END;\n",
                     quote_identifier(base + "_delete"), source, when(t.kept_old), t.take_old);
  const std::string names = quoted_names(t.watched);
  const std::string changed = watched_values_changed_sql(t.watched);
  // UPDATE OF fires when a statement names a column even if its value stays, hence the WHEN. The
  // parentheses keep the ORs inside from escaping the AND. When guarded, the body runs if either
  // row is kept, so each statement in it must test its own row, as add_sql and take_sql do with
  // their kept argument.
  out += fmt::format("CREATE TRIGGER {} AFTER UPDATE OF {} ON {} FOR EACH ROW WHEN {} BEGIN\n{}{}END;\n",
                     quote_identifier(base + "_update"), names, source,
                     guarded ? fmt::format("({} OR {}) AND ({})", t.kept_old, t.kept_new, changed) : changed,
                     t.update_take_old.empty() ? t.take_old : t.update_take_old, t.add_new);
  return out;
}

std::string key_literal(std::string_view, std::string_view source) { return std::string(source); }

namespace {

// With = a null key would match no kept row, not even its own.
const char* match_operator(const KeptKeyColumn& c) { return c.match == KeyMatch::Equal ? "=" : "IS"; }

}  // namespace

std::string KeptKey::names() const {
  std::string out;
  for (const KeptKeyColumn& c : columns) out += (out.empty() ? "" : ", ") + quote_identifier(c.name);
  return out;
}

std::string KeptKey::declared() const {
  std::string out;
  for (const KeptKeyColumn& c : columns)
    out += (out.empty() ? "" : ", ") + quote_identifier(c.name) + " " + std::string(c.type);
  return out;
}

std::string KeptKey::values(std::string_view prefix) const {
  std::string out;
  for (const KeptKeyColumn& c : columns) out += (out.empty() ? "" : ", ") + c.value_of(prefix);
  return out;
}

std::string KeptKey::match(std::string_view prefix) const {
  std::string out;
  for (const KeptKeyColumn& c : columns)
    out += fmt::format("{}{} {} {}", out.empty() ? "" : " AND ", quote_identifier(c.name), match_operator(c),
                       c.value_of(prefix));
  return out;
}

std::string KeptKey::same(std::string_view left, std::string_view right, std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < columns.size(); ++i)
    out += fmt::format("{}{} {} {}", out.empty() ? "" : " AND ", columns[i].value_of(left),
                       match_operator(columns[i]), columns[i].value_of(right));
  return out;
}

std::string KeptKey::declaration(std::string_view own, const std::vector<std::string>& integers) const {
  std::string out = "CREATE TABLE " + quote_identifier(table) + " (" + declared();
  out += ", \"n\" INTEGER NOT NULL DEFAULT 0, \"odd\" INTEGER NOT NULL DEFAULT 0";
  out += own;
  for (const std::string& name : integers) out += ", " + name + " INTEGER NOT NULL DEFAULT 0";
  return out + fmt::format(");\nCREATE INDEX {} ON {} ({})", quote_identifier(std::string(table) + "_key"),
                           quote_identifier(table), names());
}

std::string KeptKey::fill_sql(std::string_view source, std::string_view kept, std::string_view kept_columns,
                              std::string_view aggregates) const {
  std::string group;
  // Grouping by position, "1, 2" for two columns, follows the order of the selected key values and
  // lets a key be a literal: an integer literal written out here would itself be read as a
  // position.
  for (std::size_t i = 1; i <= columns.size(); ++i) group += (i > 1 ? ", " : "") + std::to_string(i);
  return fmt::format("INSERT INTO {} ({}{}) SELECT {}{} FROM {} WHERE {} GROUP BY {};\n", quote_identifier(table),
                     names(), kept_columns, values(""), aggregates, quote_identifier(source), kept, group);
}

std::string KeptKey::insert_sql(const std::vector<std::string>& others) const {
  std::string names_out = names(), marks;
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i == 0 ? "?" : ", ?";
  for (const std::string& o : others) names_out += ", " + o, marks += ", ?";
  return fmt::format("INSERT INTO {} ({}) VALUES ({})", quote_identifier(table), names_out, marks);
}

// The insert names only the key, so a new row starts from its column defaults, and the update then
// adds the source row to new and existing kept rows alike. In the other order the first source row
// of a key would not be counted.
std::string KeptKey::add_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const {
  const std::string t = quote_identifier(table), m = match(prefix);
  return fmt::format(
      "  INSERT INTO {0} ({1}) SELECT {2} WHERE {3} AND NOT EXISTS (SELECT 1 FROM {0} WHERE {4});\n"
      "  UPDATE {0} SET {5} WHERE {3} AND {4};\n",
      t, names(), values(prefix), kept, m, sets);
}

// The delete has to follow the update, and the sets must lower "n": a row at 1 falls to 0 and
// goes, one at 2 stays with 1.
std::string KeptKey::take_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const {
  return update_sql(prefix, kept, sets) + fmt::format("  DELETE FROM {} WHERE {} AND {} AND \"n\" = 0;\n",
                                                      quote_identifier(table), kept, match(prefix));
}

std::string KeptKey::update_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const {
  return fmt::format("  UPDATE {} SET {} WHERE {} AND {};\n", quote_identifier(table), sets, kept, match(prefix));
}

// A null never conflicts in a unique index, so the key values must not be null here, or a second
// row would be inserted. Unqualified names in the sets mean the row already there.
std::string KeptKey::upsert_sql(std::string_view prefix, std::string_view kept, std::string_view kept_columns,
                                std::string_view kept_values, std::string_view sets) const {
  return fmt::format("  INSERT INTO {} ({}{}) SELECT {}{} WHERE {}\n    ON CONFLICT ({}) DO UPDATE SET {};\n",
                     quote_identifier(table), names(), kept_columns, values(prefix), kept_values, kept, names(), sets);
}

std::string counts_sets(std::string_view odd, char sign) {
  return fmt::format("\"n\" = \"n\" {0} 1, \"odd\" = \"odd\" {0} {1}", sign, odd);
}

// Each term starts with a comma so that it can follow counts_sets. A value is pasted after the
// sign and must bind as one operand: "a - b" under '-' would read as "x - a - b".
std::string moved_sets(const std::vector<std::string>& names, const std::vector<std::string>& values, char sign) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    out += fmt::format(", {0} = {0} {1} {2}", names[i], sign, values[i]);
  return out;
}

std::string KeptNewest::text_sql(std::string_view prefix) const {
  return fmt::format("(CASE WHEN typeof({0}) = 'text' THEN {0} END)", row_column(prefix, column));
}

// The null test lets the first text in, as a comparison with null is not true. On a tie the kept
// value stays.
std::string KeptNewest::add_set() const {
  return fmt::format("{0} = CASE WHEN {1} IS NOT NULL AND ({0} IS NULL OR {1} > {0}) THEN {1} ELSE {0} END",
                     quote_identifier(kept), text_sql("NEW."));
}

// With 'b' kept, taking off 'a' changes nothing, while taking off 'b' runs the reread, which sees
// the source without OLD because the triggers run AFTER the change. NOT is put straight before the
// unless text, which must therefore carry its own parentheses, as that of stays_sql does.
std::string KeptNewest::take_set(std::string_view reread, std::string_view unless) const {
  return fmt::format("{0} = CASE WHEN {0} IS {1}{2} THEN {3} ELSE {0} END", quote_identifier(kept), text_sql("OLD."),
                     unless.empty() ? std::string() : " AND NOT " + std::string(unless), reread);
}

std::string KeptNewest::stays_sql(const KeptKey& key, std::string_view kept_new) const {
  const std::string old_text = text_sql("OLD."), new_text = text_sql("NEW.");
  return fmt::format("({0} AND {1} AND ({2} IS NULL OR {3} IS {2} OR {3} > {2}))", kept_new, key.same("NEW.", "OLD."),
                     old_text, new_text);
}

void NewestText::keep(const Stmt& row, int col) {
  if (row.column_type(col) != SQLITE_TEXT) return;
  const std::string_view value = row.text_view(col);
  // The first text is taken without a comparison. string_view orders chars as unsigned bytes, and
  // assign copies, so the kept text outlives the row it came from.
  if (!has || value > text) text.assign(value), has = true;
}

void NewestText::bind(Stmt& insert, int at) const { has ? insert.bind_static(at, text) : insert.bind(at, nullptr); }

Status fill_kept_table(DbConn& conn, const KeptTableSql& sql, bool in_code) {
  if (in_code && sql.fill_rows) {
    auto filled = sql.fill_rows(conn);
    if (!filled) return fail(filled.error());
    // False has to mean that nothing was written: the statement below then fills the table, and
    // groups already there would get a second row.
    if (*filled) return {};
  }
  return conn.exec(sql.fill);
}

Status sync_kept_table(DbConn& conn, const KeptTableSql& sql) {
  const std::string definition = sql.declared + ";\n" + sql.fill + sql.triggers;
  auto kept = kv_get(conn, sql.kv_key);
  if (!kept) return fail(kept.error());
  auto present = conn.query_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                                 {SqlValue(std::string(sql.name))});
  if (!present) return fail(present.error());
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (!*present || !*kept || **kept != definition) {
    if (auto r = conn.exec("DROP TABLE IF EXISTS " + quote_identifier(sql.name)); !r) return r;
    if (auto r = conn.exec(sql.declared); !r) return r;
    run_test_hook(TestHook::KeptTableBuild);  // a test holds the first open's build here
    if (auto r = fill_kept_table(conn, sql, true); !r) return r;
    // Written in the build's transaction, so that the stored definition and the rows it describes
    // are committed together.
    if (auto r = kv_set(conn, sql.kv_key, definition); !r) return r;
  }
  // Runs also when nothing was rebuilt, which puts back triggers that went missing. They sit on
  // the source table, so dropping the kept table does not remove them.
  if (auto r = conn.exec(sql.triggers); !r) return r;
  return tx->commit();
}

}  // namespace mirel
