#include "store/kept_counts.hpp"

#include <fmt/format.h>

#include "store/exact_sum.hpp"
#include "store/kept_table.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

std::string kept_count_sql(const KeptCount& c) {
  const std::string base(c.triggers);
  const std::string table = quote_identifier(c.table);
  const std::string column = quote_identifier(c.column);
  // The counted table's name as an SQL text: names come from the code only.
  const std::string name = "'" + std::string(c.table) + "'";
  return fmt::format(R"sql(
CREATE TABLE IF NOT EXISTS "LocalRowCounts" (
  "tbl" TEXT NOT NULL, "shopId" TEXT NOT NULL, "type" INTEGER NOT NULL, "n" INTEGER NOT NULL,
  PRIMARY KEY ("tbl", "shopId", "type"));
DROP TRIGGER IF EXISTS {0};
DROP TRIGGER IF EXISTS {1};
DROP TRIGGER IF EXISTS {2};
DELETE FROM "LocalRowCounts" WHERE "tbl" = {3};
INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n")
  SELECT {3}, "shopId", {5}, COUNT(*) FROM {4}
  WHERE "shopId" IS NOT NULL AND {5} IS NOT NULL GROUP BY "shopId", {5};
CREATE TRIGGER {0} AFTER INSERT ON {4}
FOR EACH ROW WHEN NEW."shopId" IS NOT NULL AND NEW.{5} IS NOT NULL
BEGIN
  INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n") VALUES ({3}, NEW."shopId", NEW.{5}, 1)
    ON CONFLICT ("tbl", "shopId", "type") DO UPDATE SET "n" = "n" + 1;
END;
CREATE TRIGGER {1} AFTER DELETE ON {4}
FOR EACH ROW WHEN OLD."shopId" IS NOT NULL AND OLD.{5} IS NOT NULL
BEGIN
  UPDATE "LocalRowCounts" SET "n" = "n" - 1
    WHERE "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5};
END;
CREATE TRIGGER {2} AFTER UPDATE OF "shopId", {5} ON {4}
FOR EACH ROW WHEN OLD."shopId" IS NOT NEW."shopId" OR OLD.{5} IS NOT NEW.{5}
BEGIN
  UPDATE "LocalRowCounts" SET "n" = "n" - 1
    WHERE OLD."shopId" IS NOT NULL AND OLD.{5} IS NOT NULL
      AND "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5};
  INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n")
    SELECT {3}, NEW."shopId", NEW.{5}, 1 WHERE NEW."shopId" IS NOT NULL AND NEW.{5} IS NOT NULL
    ON CONFLICT ("tbl", "shopId", "type") DO UPDATE SET "n" = "n" + 1;
END;
)sql",
                     quote_identifier(base + "_insert"), quote_identifier(base + "_delete"),
                     quote_identifier(base + "_update"), name, table, column);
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
  const std::int64_t n = *row ? st->int64(0) : 0;
  sqlite3_reset(st->raw());
  return n;
}

}  // namespace

Result<std::int64_t> read_kept_count(DbConn& conn, const KeptCount& count, std::string_view shop_id,
                                     std::int64_t value) {
  return read_count_row(conn,
                        "SELECT \"n\" FROM \"LocalRowCounts\" WHERE \"tbl\" = ? AND \"shopId\" = ? AND \"type\" = ?",
                        count.table, shop_id, value);
}

std::string kept_key_count_sql(const KeptKeyCount& c) {
  const std::string base(c.triggers);
  const std::string name = "'" + std::string(c.table) + "'";
  // {5}: the integer column, {6}: the key.
  return fmt::format(R"sql(
CREATE TABLE IF NOT EXISTS "LocalKeyCounts" (
  "tbl" TEXT NOT NULL, "shopId" TEXT NOT NULL, "type" INTEGER NOT NULL, "key" NOT NULL, "n" INTEGER NOT NULL,
  PRIMARY KEY ("tbl", "shopId", "type", "key")) WITHOUT ROWID;
DROP TRIGGER IF EXISTS {0};
DROP TRIGGER IF EXISTS {1};
DROP TRIGGER IF EXISTS {2};
DELETE FROM "LocalKeyCounts" WHERE "tbl" = {3};
INSERT INTO "LocalKeyCounts" ("tbl", "shopId", "type", "key", "n")
  SELECT {3}, "shopId", {5}, {6}, COUNT(*) FROM {4}
  WHERE "shopId" IS NOT NULL AND {5} IS NOT NULL AND {6} IS NOT NULL GROUP BY "shopId", {5}, {6};
CREATE TRIGGER {0} AFTER INSERT ON {4}
FOR EACH ROW WHEN NEW."shopId" IS NOT NULL AND NEW.{5} IS NOT NULL AND NEW.{6} IS NOT NULL
BEGIN
  INSERT INTO "LocalKeyCounts" ("tbl", "shopId", "type", "key", "n") VALUES ({3}, NEW."shopId", NEW.{5}, NEW.{6}, 1)
    ON CONFLICT ("tbl", "shopId", "type", "key") DO UPDATE SET "n" = "n" + 1;
END;
CREATE TRIGGER {1} AFTER DELETE ON {4}
FOR EACH ROW WHEN OLD."shopId" IS NOT NULL AND OLD.{5} IS NOT NULL AND OLD.{6} IS NOT NULL
BEGIN
  UPDATE "LocalKeyCounts" SET "n" = "n" - 1
    WHERE "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5} AND "key" = OLD.{6};
  DELETE FROM "LocalKeyCounts"
    WHERE "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5} AND "key" = OLD.{6} AND "n" <= 0;
END;
CREATE TRIGGER {2} AFTER UPDATE OF "shopId", {5}, {6} ON {4}
FOR EACH ROW WHEN OLD."shopId" IS NOT NEW."shopId" OR OLD.{5} IS NOT NEW.{5} OR OLD.{6} IS NOT NEW.{6}
  OR typeof(OLD.{6}) <> typeof(NEW.{6})
BEGIN
  UPDATE "LocalKeyCounts" SET "n" = "n" - 1
    WHERE OLD."shopId" IS NOT NULL AND OLD.{5} IS NOT NULL AND OLD.{6} IS NOT NULL
      AND "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5} AND "key" = OLD.{6};
  DELETE FROM "LocalKeyCounts"
    WHERE "tbl" = {3} AND "shopId" = OLD."shopId" AND "type" = OLD.{5} AND "key" = OLD.{6} AND "n" <= 0;
  INSERT INTO "LocalKeyCounts" ("tbl", "shopId", "type", "key", "n")
    SELECT {3}, NEW."shopId", NEW.{5}, NEW.{6}, 1
    WHERE NEW."shopId" IS NOT NULL AND NEW.{5} IS NOT NULL AND NEW.{6} IS NOT NULL
    ON CONFLICT ("tbl", "shopId", "type", "key") DO UPDATE SET "n" = "n" + 1;
END;
)sql",
                     quote_identifier(base + "_insert"), quote_identifier(base + "_delete"),
                     quote_identifier(base + "_update"), name, quote_identifier(c.table), quote_identifier(c.column),
                     quote_identifier(c.key));
}

Status sync_kept_key_count(DbConn& conn, const KeptKeyCount& count) { return conn.exec(kept_key_count_sql(count)); }

Result<std::int64_t> read_kept_key_count(DbConn& conn, const KeptKeyCount& count, std::string_view shop_id,
                                         std::int64_t value) {
  return read_count_row(conn,
                        "SELECT COUNT(*) FROM \"LocalKeyCounts\" WHERE \"tbl\" = ? AND \"shopId\" = ? AND \"type\" = ?",
                        count.table, shop_id, value);
}

namespace {

constexpr auto kKeptTotalsTypes = WholeUnitTypes::IntegerOrReal;

std::string carried_total(const std::string& v) { return whole_units_sql(v, kKeptTotalsTypes); }

// The kept table's columns: "shopId", the column, the cut keys, "n", "odd",
// "magnitude", the amounts.
std::vector<std::string_view> kept_totals_columns(const KeptTotals& t) {
  std::vector<std::string_view> names = {"shopId", t.column};
  names.insert(names.end(), t.cut_keys.begin(), t.cut_keys.end());
  names.insert(names.end(), {"n", "odd", "magnitude"});
  names.insert(names.end(), t.amounts.begin(), t.amounts.end());
  return names;
}

std::string quoted_names(const std::vector<std::string_view>& names, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (i > from ? ", " : "") + quote_identifier(names[i]);
  return out;
}

std::string cut_key(std::string_view prefix, std::string_view key) {
  return "CAST(COALESCE(" + row_column(prefix, key) + ", 0) AS INTEGER)";
}

// A row's odd flag (1 when an amount is not carried, else 0) and its
// magnitude (the carried amounts' absolute values added).
std::vector<std::string> amount_values(const KeptTotals& t, std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view a : t.amounts) out.push_back(row_column(prefix, a));
  return out;
}
std::string odd_row(const KeptTotals& t, std::string_view prefix) {
  return whole_units_odd_sql(amount_values(t, prefix), kKeptTotalsTypes);
}
std::string row_magnitude(const KeptTotals& t, std::string_view prefix) {
  return whole_units_magnitude_sql(amount_values(t, prefix), kKeptTotalsTypes);
}

// One source row's values as a kept row (aggregated when `grouped`), in
// kept_totals_columns order.
std::string kept_row_values(const KeptTotals& t, std::string_view prefix, bool grouped) {
  const auto agg = [&](const std::string& e) { return grouped ? "TOTAL(" + e + ")" : e; };
  std::string out = row_column(prefix, "shopId") + ", " + row_column(prefix, t.column);
  for (std::string_view k : t.cut_keys) out += ", " + cut_key(prefix, k);
  out +=
      fmt::format(", {}, {}, {}", grouped ? "COUNT(*)" : "1", agg(odd_row(t, prefix)), agg(row_magnitude(t, prefix)));
  for (std::string_view a : t.amounts) out += ", " + agg(carried_total(row_column(prefix, a)));
  return out;
}

std::string kept_row_test(const KeptTotals& t, std::string_view prefix) {
  return fmt::format("{} IS NOT NULL AND {} IS NOT NULL", row_column(prefix, "shopId"), row_column(prefix, t.column));
}

std::string kept_totals_declaration(const KeptTotals& t) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const std::size_t keys = 2 + t.cut_keys.size();
  std::string out = fmt::format("CREATE TABLE {} (\"shopId\" TEXT NOT NULL, {} NOT NULL", quote_identifier(t.name),
                                quote_identifier(t.column));
  for (std::size_t i = 2; i < names.size(); ++i) out += ", " + quote_identifier(names[i]) + " INTEGER NOT NULL";
  return out + ", PRIMARY KEY (" + quoted_names(names, 0, keys) + ")) WITHOUT ROWID";
}

// Adds NEW's row to its group.
std::string add_new_row(const KeptTotals& t) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const std::size_t keys = 2 + t.cut_keys.size();
  std::string sets;
  for (std::size_t i = keys; i < names.size(); ++i)
    sets += fmt::format("{0}{1} = {1} + excluded.{1}", i > keys ? ", " : "", quote_identifier(names[i]));
  return fmt::format("  INSERT INTO {} ({}) SELECT {} WHERE {}\n    ON CONFLICT ({}) DO UPDATE SET {};\n",
                     quote_identifier(t.name), quoted_names(names, 0, names.size()), kept_row_values(t, "NEW.", false),
                     kept_row_test(t, "NEW."), quoted_names(names, 0, keys), sets);
}

// Takes OLD's row off its group.
std::string take_old_row(const KeptTotals& t) {
  std::string sets = fmt::format("\"n\" = \"n\" - 1, \"odd\" = \"odd\" - {}, \"magnitude\" = \"magnitude\" - ({})",
                                 odd_row(t, "OLD."), row_magnitude(t, "OLD."));
  for (std::string_view a : t.amounts)
    sets += fmt::format(", {0} = {0} - {1}", quote_identifier(a), carried_total(row_column("OLD.", a)));
  std::string where = fmt::format("{} AND \"shopId\" = OLD.\"shopId\" AND {} = {}", kept_row_test(t, "OLD."),
                                  quote_identifier(t.column), row_column("OLD.", t.column));
  for (std::string_view k : t.cut_keys) where += fmt::format(" AND {} = {}", quote_identifier(k), cut_key("OLD.", k));
  return fmt::format("  UPDATE {} SET {} WHERE {};\n", quote_identifier(t.name), sets, where);
}

std::string kept_totals_triggers(const KeptTotals& t) {
  std::vector<std::string_view> watched = {"shopId", t.column};
  watched.insert(watched.end(), t.cut_keys.begin(), t.cut_keys.end());
  watched.insert(watched.end(), t.amounts.begin(), t.amounts.end());
  return kept_row_triggers_sql({t.name, t.table, std::move(watched), add_new_row(t), take_old_row(t)});
}

}  // namespace

Status sync_kept_totals(DbConn& conn, const KeptTotals& t) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  std::string group = "1, 2";
  for (std::size_t i = 0; i < t.cut_keys.size(); ++i) group += ", " + std::to_string(3 + i);
  const std::string fill =
      fmt::format("INSERT INTO {} ({}) SELECT {} FROM {} WHERE {} GROUP BY {};\n", quote_identifier(t.name),
                  quoted_names(names, 0, names.size()), kept_row_values(t, "", true), quote_identifier(t.table),
                  kept_row_test(t, ""), group);
  return sync_kept_table(
      conn, {t.name, "keptTotals:" + std::string(t.name), kept_totals_declaration(t), fill, kept_totals_triggers(t)});
}

Result<std::optional<std::vector<KeptTotalsGroup>>> read_kept_totals(DbConn& conn, const KeptTotals& t,
                                                                     std::string_view shop_id, const SqlValue& value) {
  const std::vector<std::string_view> names = kept_totals_columns(t);
  const std::size_t keys = 2 + t.cut_keys.size();
  auto st = conn.prepare(fmt::format("SELECT {} FROM {} WHERE \"shopId\" = ? AND {} = ? AND \"n\" > 0 ORDER BY {}",
                                     quoted_names(names, 2, names.size()), quote_identifier(t.name),
                                     quote_identifier(t.column), quoted_names(names, 2, keys)));
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, value);
  std::vector<KeptTotalsGroup> groups;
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
  if (!exact || !whole_units_exact(magnitude)) return std::optional<std::vector<KeptTotalsGroup>>();
  return std::optional(std::move(groups));
}

}  // namespace mirel
