/*
 * Holds the SQL of the notification tables and the stock trigger and runs it as one script that
 * can be repeated on an existing database.
 */
#include "notify/notify_tables.hpp"

namespace mirel {

namespace {

// Dropping the trigger first lets an existing database take up a changed definition, while tables
// and rows stay. With a warning level of 5, changes from 7 to 5 and from 5 to 4 each queue a row;
// 5 to 6 queues none.
constexpr const char* kNotifyTablesSql = R"sql(
CREATE TABLE IF NOT EXISTS "LocalNotifies" (
  "notifyId" TEXT PRIMARY KEY,
  "shopId" TEXT,
  "type" INTEGER,
  "title" TEXT,
  "body" TEXT,
  "orderId" TEXT,
  "productId" TEXT,
  "classifyId" TEXT,
  "groupId" TEXT,
  "unread" INTEGER,
  "delivered" INTEGER,
  "createdAt" TEXT
);
CREATE INDEX IF NOT EXISTS "LocalNotifies_createdAt" ON "LocalNotifies" ("createdAt");
CREATE TABLE IF NOT EXISTS "LocalInventoryWarnings" ("productId" TEXT, "at" TEXT);
DROP TRIGGER IF EXISTS "offline_warning_inventory";
CREATE TRIGGER "offline_warning_inventory" AFTER UPDATE OF "noInventory" ON "Products"
FOR EACH ROW WHEN NEW."active" = 1 AND NEW."enableInventory" = 1 AND NEW."ratioToBaseUnit" = 1
  AND NEW."noInventory" IS NOT OLD."noInventory" AND NEW."noInventory" <= NEW."valueWarningInventory"
BEGIN
  INSERT INTO "LocalInventoryWarnings" ("productId", "at")
  VALUES (NEW."productId", strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));
END;
)sql";

}  // namespace

Status sync_notify_tables(DbConn& conn) { return conn.exec(kNotifyTablesSql); }

}  // namespace mirel
