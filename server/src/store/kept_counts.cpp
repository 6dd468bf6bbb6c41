#include "store/kept_counts.hpp"

#include <fmt/format.h>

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
FOR EACH ROW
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

Result<std::int64_t> read_kept_count(DbConn& conn, const KeptCount& count, std::string_view shop_id,
                                     std::int64_t value) {
  auto st = conn.prepare("SELECT \"n\" FROM \"LocalRowCounts\" WHERE \"tbl\" = ? AND \"shopId\" = ? AND \"type\" = ?");
  if (!st) return fail(st.error());
  st->bind(1, count.table).bind(2, shop_id).bind(3, value);
  auto row = st->step();
  if (!row) return fail(row.error());
  const std::int64_t n = *row ? st->int64(0) : 0;
  sqlite3_reset(st->raw());
  return n;
}

}  // namespace mirel
