#include "store/kept_counts.hpp"

namespace mirel {

const char* const kKeptCountsSql = R"sql(
CREATE TABLE IF NOT EXISTS "LocalRowCounts" (
  "tbl" TEXT NOT NULL, "shopId" TEXT NOT NULL, "type" INTEGER NOT NULL, "n" INTEGER NOT NULL,
  PRIMARY KEY ("tbl", "shopId", "type"));
DROP TRIGGER IF EXISTS "count_warehouses_insert";
DROP TRIGGER IF EXISTS "count_warehouses_delete";
DROP TRIGGER IF EXISTS "count_warehouses_update";
DELETE FROM "LocalRowCounts" WHERE "tbl" = 'WareHouses';
INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n")
  SELECT 'WareHouses', "shopId", "type", COUNT(*) FROM "WareHouses"
  WHERE "shopId" IS NOT NULL AND "type" IS NOT NULL GROUP BY "shopId", "type";
CREATE TRIGGER "count_warehouses_insert" AFTER INSERT ON "WareHouses"
FOR EACH ROW WHEN NEW."shopId" IS NOT NULL AND NEW."type" IS NOT NULL
BEGIN
  INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n") VALUES ('WareHouses', NEW."shopId", NEW."type", 1)
    ON CONFLICT ("tbl", "shopId", "type") DO UPDATE SET "n" = "n" + 1;
END;
CREATE TRIGGER "count_warehouses_delete" AFTER DELETE ON "WareHouses"
FOR EACH ROW WHEN OLD."shopId" IS NOT NULL AND OLD."type" IS NOT NULL
BEGIN
  UPDATE "LocalRowCounts" SET "n" = "n" - 1
    WHERE "tbl" = 'WareHouses' AND "shopId" = OLD."shopId" AND "type" = OLD."type";
END;
CREATE TRIGGER "count_warehouses_update" AFTER UPDATE OF "shopId", "type" ON "WareHouses"
FOR EACH ROW
BEGIN
  UPDATE "LocalRowCounts" SET "n" = "n" - 1
    WHERE OLD."shopId" IS NOT NULL AND OLD."type" IS NOT NULL
      AND "tbl" = 'WareHouses' AND "shopId" = OLD."shopId" AND "type" = OLD."type";
  INSERT INTO "LocalRowCounts" ("tbl", "shopId", "type", "n")
    SELECT 'WareHouses', NEW."shopId", NEW."type", 1 WHERE NEW."shopId" IS NOT NULL AND NEW."type" IS NOT NULL
    ON CONFLICT ("tbl", "shopId", "type") DO UPDATE SET "n" = "n" + 1;
END;
)sql";

Result<std::int64_t> count_vouchers_of_type(DbConn& conn, std::string_view shop_id, std::int64_t type) {
  auto st = conn.prepare(
      "SELECT \"n\" FROM \"LocalRowCounts\" WHERE \"tbl\" = 'WareHouses' AND \"shopId\" = ? AND \"type\" = ?");
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, type);
  auto row = st->step();
  if (!row) return fail(row.error());
  const std::int64_t n = *row ? st->int64(0) : 0;
  sqlite3_reset(st->raw());
  return n;
}

}  // namespace mirel
