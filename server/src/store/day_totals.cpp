#include "store/day_totals.hpp"

#include <fmt/format.h>

#include "store/derived_structures.hpp"
#include "store/kv.hpp"
#include "text/sql_identifier.hpp"
#include "text/time.hpp"

namespace mirel {
namespace {

std::string col(std::string_view prefix, std::string_view name) { return std::string(prefix) + quote_identifier(name); }

// A REAL of at most 2^40 in magnitude whose value is a whole number of
// 1/4096 (scaling by a power of two is exact).
std::string carried_test_sql(const std::string& v) {
  return fmt::format("(typeof({0}) = 'real' AND abs({0}) <= 1099511627776 AND {0} * {1} = CAST({0} * {1} AS INTEGER))",
                     v, kDayTotalsScale);
}

// The date after `day` ("YYYY-MM-DD"), when `day` is one.
std::optional<std::string> next_date(std::string_view day) {
  const auto millis = parse_rfc3339_millis(std::string(day) + "T00:00:00.000Z");
  if (!millis || millis_to_iso_text(*millis).substr(0, 10) != day) return std::nullopt;
  const std::string next = millis_to_iso_text(*millis + kDayMillis);
  return next.size() >= 10 ? std::optional(next.substr(0, 10)) : std::nullopt;
}

std::string quoted_list(const std::vector<std::string>& names, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < names.size(); ++i) out += (i > from ? ", " : "") + quote_identifier(names[i]);
  return out;
}

// The values of one row of the source as a kept row (aggregated when
// `grouped`), in column_names order.
std::string row_values_sql(const DayTotalsTable& t, std::string_view prefix, std::size_t clock, bool grouped) {
  // TOTAL, not SUM, which fails on an integer overflow: a float past 2^53
  // only ever meets a magnitude past the readers' bound.
  const auto agg = [&](const std::string& e) { return grouped ? "TOTAL(" + e + ")" : e; };
  const auto cnt = [&](std::string_view c) {
    return grouped ? "COUNT(" + col(prefix, c) + ")" : "(" + col(prefix, c) + " IS NOT NULL)";
  };
  std::string out = fmt::format("{}, {}, {}, {}, {}, {}, {}", col(prefix, "shopId"), clock,
                                day_of_sql(prefix, t.clocks[clock]), col(prefix, t.group), grouped ? "COUNT(*)" : "1",
                                agg(odd_row_sql(t, prefix)), agg(magnitude_sql(t, prefix)));
  for (std::string_view a : t.amounts) out += ", " + agg(carried_amount_sql(prefix, a)) + ", " + cnt(a);
  for (std::string_view c : t.counted) out += ", " + cnt(c);
  return out;
}

std::string declaration(const DayTotalsTable& t) {
  std::string out = fmt::format(
      "CREATE TABLE {} (\"shopId\" TEXT NOT NULL, \"clock\" INTEGER NOT NULL, \"day\" TEXT NOT NULL, "
      "\"grp\" INTEGER NOT NULL, \"n\" INTEGER NOT NULL, \"odd\" INTEGER NOT NULL, \"magnitude\" INTEGER NOT NULL",
      quote_identifier(t.name));
  const std::vector<std::string> names = day_totals_columns(t);
  for (std::size_t i = 7; i < names.size(); ++i) out += ", " + quote_identifier(names[i]) + " INTEGER NOT NULL";
  return out + ", PRIMARY KEY (\"shopId\", \"clock\", \"day\", \"grp\")) WITHOUT ROWID";
}

std::string fill_sql(const DayTotalsTable& t) {
  std::string out;
  for (std::size_t k = 0; k < t.clocks.size(); ++k)
    out += fmt::format("INSERT INTO {} ({}) SELECT {} FROM {} WHERE {} GROUP BY 1, 3, 4;\n", quote_identifier(t.name),
                       quoted_list(day_totals_columns(t)), row_values_sql(t, "", k, true), quote_identifier(t.source),
                       kept_row_sql(t, "", t.clocks[k]));
  return out;
}

// Adds NEW's contributions to its kept rows (one per clock).
std::string add_new_sql(const DayTotalsTable& t) {
  const std::vector<std::string> names = day_totals_columns(t);
  std::string sets;
  for (std::size_t i = 4; i < names.size(); ++i)
    sets += fmt::format("{0}{1} = {1} + excluded.{1}", i > 4 ? ", " : "", quote_identifier(names[i]));
  std::string out;
  for (std::size_t k = 0; k < t.clocks.size(); ++k)
    out += fmt::format(
        "  INSERT INTO {} ({}) SELECT {} WHERE {}\n    ON CONFLICT (\"shopId\", \"clock\", \"day\", \"grp\") DO UPDATE "
        "SET {};\n",
        quote_identifier(t.name), quoted_list(names), row_values_sql(t, "NEW.", k, false),
        kept_row_sql(t, "NEW.", t.clocks[k]), sets);
  return out;
}

// Takes OLD's contributions off its kept rows.
std::string take_old_sql(const DayTotalsTable& t) {
  std::string out;
  for (std::size_t k = 0; k < t.clocks.size(); ++k) {
    std::string sets = "\"n\" = \"n\" - 1";
    sets += fmt::format(", \"odd\" = \"odd\" - {}, \"magnitude\" = \"magnitude\" - ({})", odd_row_sql(t, "OLD."),
                        magnitude_sql(t, "OLD."));
    for (std::string_view a : t.amounts)
      sets += fmt::format(", {0} = {0} - ({1}), {2} = {2} - ({3} IS NOT NULL)", quote_identifier(a),
                          carried_amount_sql("OLD.", a), quote_identifier(std::string(a) + "Count"), col("OLD.", a));
    for (std::string_view c : t.counted)
      sets +=
          fmt::format(", {0} = {0} - ({1} IS NOT NULL)", quote_identifier(std::string(c) + "Count"), col("OLD.", c));
    out += fmt::format(
        "  UPDATE {} SET {} WHERE {} AND \"shopId\" = {} AND \"clock\" = {} AND \"day\" = {} AND \"grp\" = {};\n",
        quote_identifier(t.name), sets, kept_row_sql(t, "OLD.", t.clocks[k]), col("OLD.", "shopId"), k,
        day_of_sql("OLD.", t.clocks[k]), col("OLD.", t.group));
  }
  return out;
}

std::string triggers_sql(const DayTotalsTable& t) {
  std::vector<std::string_view> watched = {"shopId", t.group};
  watched.insert(watched.end(), t.clocks.begin(), t.clocks.end());
  watched.insert(watched.end(), t.amounts.begin(), t.amounts.end());
  watched.insert(watched.end(), t.counted.begin(), t.counted.end());
  return kept_row_triggers_sql({t.name, t.source, std::move(watched), add_new_sql(t), take_old_sql(t)});
}

}  // namespace

std::string watched_values_changed_sql(const std::vector<std::string_view>& watched) {
  std::string changed;
  for (std::string_view w : watched)
    changed += fmt::format("{0}OLD.{1} IS NOT NEW.{1} OR typeof(OLD.{1}) <> typeof(NEW.{1})",
                           changed.empty() ? "" : " OR ", quote_identifier(w));
  return changed;
}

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
  std::string names;
  for (std::string_view w : t.watched) names += (names.empty() ? "" : ", ") + quote_identifier(w);
  const std::string changed = watched_values_changed_sql(t.watched);
  out += fmt::format("CREATE TRIGGER {} AFTER UPDATE OF {} ON {} FOR EACH ROW WHEN {} BEGIN\n{}{}END;\n",
                     quote_identifier(base + "_update"), names, source,
                     guarded ? fmt::format("({} OR {}) AND ({})", t.kept_old, t.kept_new, changed) : changed,
                     t.take_old, t.add_new);
  return out;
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
    if (auto r = kv_delete(conn, sql.kv_key); !r) return r;
    if (defer_kept_fill(conn, {std::string(sql.name), sql.declared, sql.fill, sql.kv_key, definition, sql.triggers}))
      return tx->commit();
    run_kept_table_build_hook();
    if (auto r = conn.exec(sql.fill); !r) return r;
    if (auto r = kv_set(conn, sql.kv_key, definition); !r) return r;
  }
  if (auto r = conn.exec(sql.triggers); !r) return r;
  return tx->commit();
}

Status sync_day_totals(DbConn& conn, const DayTotalsTable& t) {
  return sync_kept_table(conn, {t.name, "dayTotals:" + std::string(t.name), declaration(t), fill_sql(t), triggers_sql(t)});
}

std::optional<WholeDays> whole_days(std::string_view start, std::string_view end) {
  if (start.size() < 10 || end.size() < 10) return std::nullopt;
  auto first = next_date(start.substr(0, 10));
  if (!first || !(*first < end.substr(0, 10))) return std::nullopt;
  return WholeDays{std::move(*first), std::string(end.substr(0, 10))};
}

std::vector<std::string> day_totals_columns(const DayTotalsTable& t) {
  std::vector<std::string> names = {"shopId", "clock", "day", "grp", "n", "odd", "magnitude"};
  for (std::string_view a : t.amounts) {
    names.emplace_back(a);
    names.push_back(std::string(a) + "Count");
  }
  for (std::string_view c : t.counted) names.push_back(std::string(c) + "Count");
  return names;
}

std::string day_of_sql(std::string_view prefix, std::string_view clock) {
  return "CAST(substr(CAST(" + col(prefix, clock) + " AS BLOB), 1, 10) AS TEXT)";
}

std::string kept_row_sql(const DayTotalsTable& t, std::string_view prefix, std::string_view clock) {
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text' AND typeof({}) = 'integer')", col(prefix, "shopId"),
                     col(prefix, clock), col(prefix, t.group));
}

std::string odd_row_sql(const DayTotalsTable& t, std::string_view prefix) {
  std::string any;
  for (std::string_view a : t.amounts) {
    const std::string v = col(prefix, a);
    any += fmt::format("{}({} IS NOT NULL AND NOT {})", any.empty() ? "" : " OR ", v, carried_test_sql(v));
  }
  return "(CASE WHEN " + any + " THEN 1 ELSE 0 END)";
}

std::string magnitude_sql(const DayTotalsTable& t, std::string_view prefix) {
  std::string out;
  for (std::string_view a : t.amounts) out += (out.empty() ? "abs(" : " + abs(") + carried_amount_sql(prefix, a) + ")";
  return out;
}

std::string carried_amount_sql(std::string_view prefix, std::string_view amount) {
  const std::string v = col(prefix, amount);
  return fmt::format("(CASE WHEN {} THEN CAST({} * {} AS INTEGER) ELSE 0 END)", carried_test_sql(v), v,
                     kDayTotalsScale);
}

}  // namespace mirel
