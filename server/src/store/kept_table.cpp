#include "store/kept_table.hpp"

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
  return "CAST(substr(CAST(" + row_column(prefix, clock) + " AS BLOB), 1, 10) AS TEXT)";
}

std::optional<WholeDays> whole_days(std::string_view start, std::string_view end) {
  if (start.size() < 10 || end.size() < 10) return std::nullopt;
  auto first = next_date(start.substr(0, 10));
  if (!first || !(*first < end.substr(0, 10))) return std::nullopt;
  return WholeDays{std::move(*first), std::string(end.substr(0, 10))};
}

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
    run_test_hook(TestHook::KeptTableBuild);  // a test holds the first open's build here
    if (auto r = sql.fill_rows ? sql.fill_rows(conn, sql.fill) : conn.exec(sql.fill); !r) return r;
    if (auto r = kv_set(conn, sql.kv_key, definition); !r) return r;
  }
  if (auto r = conn.exec(sql.triggers); !r) return r;
  return tx->commit();
}

}  // namespace mirel
