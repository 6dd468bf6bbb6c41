// Schema sync: a new database gets every table, side table, index, local
// table, the trigger and the seeded labels; older layouts are brought in line
// without losing data, and a newer schema version is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/seeds.hpp"
#include "store/schema_sync.hpp"
#include "store/kv.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "test_server.hpp"

using namespace mirel;
using mirel::test::read_file;
using mirel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Gathers column 0 of each row as text, in row order, with SQL NULL spelled "<null>" so it stays
// apart from an empty string. A statement that can't be prepared is reported as a test failure and
// gives an empty list; a step that fails ends the list just as the last row does.
std::vector<std::string> texts(DbConn& conn, const std::string& sql) {
  std::vector<std::string> out;
  auto st = conn.prepare_uncached(sql);
  EXPECT_TRUE(st) << (st ? "" : st.error().text());
  while (st && st->step().value_or(false)) out.push_back(st->is_null(0) ? "<null>" : st->text(0));
  return out;
}

// Returned as a set, so creation order doesn't matter. SQLite lists the indexes it makes itself
// for keys here too, which is why callers mostly ask whether a name is contained.
std::set<std::string> names_of(DbConn& conn, const std::string& type) {
  auto v = texts(conn, "SELECT name FROM sqlite_master WHERE type = '" + type + "'");
  return {v.begin(), v.end()};
}

// Keeps the order list_table_columns gives, so comparing with a vector checks column order as well
// as names.
std::vector<std::string> column_names(DbConn& conn, const std::string& table) {
  auto cols = list_table_columns(conn, table);
  EXPECT_TRUE(cols);
  return cols.value_or(std::vector<std::string>{});
}

// Gives each test its own directory, random key and encrypted database. The helpers work on that
// one connection, and sync_ok() passes the same key that opened it.
class SchemaSync : public ::testing::Test {
 protected:
  // Opens the database but runs no sync, so a test can first lay down tables of an older layout
  // and then call sync_ok() on them.
  void SetUp() override {
    key = random_hex_key();
    auto opened = open_encrypted(db_path(), key);
    ASSERT_TRUE(opened) << opened.error().text();
    conn = std::move(*opened);
  }
  fs::path db_path() const { return dir.path / "mirel.db"; }
  // The suffix goes after the whole file name, "mirel.db" included, so the copy lies beside the
  // database.
  fs::path safety_copy() const { return fs::path(db_path().string() + kSafetyCopySuffix); }
  // ASSERT_TRUE returns from this helper only: after a failed statement the calling test records a
  // fatal failure but runs on. The same holds for sync_ok().
  void run(const std::string& sql) { ASSERT_TRUE(conn.exec(sql)) << sql; }
  void sync_ok() {
    auto r = sync_schema(conn, key);
    ASSERT_TRUE(r) << r.error().text();
  }
  std::string schema_dump() {
    std::string out;
    // An index SQLite makes by itself has a NULL sql, and NULL joined with || would blank the
    // whole row, hence the coalesce. Sorting by name makes the dump the same when an index is
    // dropped and created again.
    for (const auto& s : texts(conn, "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY name"))
      out += s + "\n";
    return out;
  }

  // Declared before conn, so conn is destroyed first and the database is closed before its
  // directory object goes.
  TempDir dir;
  std::string key;
  DbConn conn;
};

TEST_F(SchemaSync, FreshDatabaseGetsTheWholeSchemaAndASecondSyncChangesNothing) {
  sync_ok();
  const auto tables = names_of(conn, "table");
  const auto indexes = names_of(conn, "index");
  // Pins the number of models; adding or removing one means changing this number too.
  ASSERT_EQ(MODELS().size(), 39u);
  for (const auto& [name, model] : MODELS()) {
    ASSERT_TRUE(tables.contains(model.table)) << model.table;
    std::vector<std::string> wanted;
    // The comparison below is between vectors, so a new table must have its columns in the order
    // list_wanted_columns gives, not just the same set.
    for (const auto& c : list_wanted_columns(model)) wanted.push_back(c.name);
    EXPECT_EQ(column_names(conn, model.table), wanted) << model.table;
    for (const Field* f : list_json_fields(model.fields)) {
      // A list field has one value column and an index on it, while a rows field has one column
      // for each key. Both begin with _id and _pos. Any other storage must name no side table.
      if (f->storage() == StoreAs::List) {
        EXPECT_EQ(column_names(conn, f->side_table), (std::vector<std::string>{"_id", "_pos", "value"}));
        EXPECT_TRUE(indexes.contains(f->side_table + "_value")) << f->side_table;
      } else if (f->storage() == StoreAs::Rows) {
        std::vector<std::string> cols = {"_id", "_pos"};
        for (const auto& k : f->keys) cols.push_back(k.name);
        EXPECT_EQ(column_names(conn, f->side_table), cols) << f->side_table;
      } else {
        EXPECT_TRUE(f->side_table.empty());
      }
    }
    for (const auto& ix : model.indexes) {
      // Index names are the table and its fields joined by underscores: SellOrders with shopId and
      // time gives SellOrders_shopId_time.
      std::string ix_name = model.table;
      for (const auto& f : ix.fields) ix_name += "_" + f;
      EXPECT_TRUE(indexes.contains(ix_name)) << ix_name;
    }
  }
  for (const char* t : {"Attrs", "LocalKV", "LocalNotifies", "LocalInventoryWarnings", "LocalRowCounts",
                        "LocalKeyCounts", "LocalOrderSearch", "LocalSaleDayTotals", "LocalVoucherDayTotals",
                        "LocalKeptLineSums", "LocalOrderStatusTotals", "LocalKeptEmployeeLineSums",
                        "LocalKeptOrderSums", "LocalKeptRevenueSums", "LocalKeptPersonOrderSums"})
    EXPECT_TRUE(tables.contains(t)) << t;
  for (const char* i : {"Attrs_owner", "Attrs_rent_deposits", "LocalNotifies_createdAt", "SellOrders_shopId_time",
                        "Products_shopId_active_skuLength",
                        "SellLines_completed_shopId_time_orderStatus_kindOfOrder_productId_quantity_netAmount_"
                        "moneyProfit_createdAt"})
    EXPECT_TRUE(indexes.contains(i)) << i;
  // Compared as a whole set, unlike the tables and indexes above: a trigger too many fails as
  // surely as a missing one, so a new trigger must be added here.
  EXPECT_EQ(names_of(conn, "trigger"),
            (std::set<std::string>{"offline_warning_inventory", "count_warehouses_insert", "count_warehouses_delete",
                                   "count_warehouses_update", "search_sell_orders_insert", "search_sell_orders_update",
                                   "search_sell_orders_delete", "LocalSaleDayTotals_insert", "LocalSaleDayTotals_delete",
                                   "LocalSaleDayTotals_update", "LocalVoucherDayTotals_insert",
                                   "LocalVoucherDayTotals_delete", "LocalVoucherDayTotals_update",
                                   "LocalKeptLineSums_insert", "LocalKeptLineSums_delete", "LocalKeptLineSums_update",
                                   "LocalKeptOrderSums_insert", "LocalKeptOrderSums_delete", "LocalKeptOrderSums_update",
                                   "LocalOrderStatusTotals_insert", "LocalOrderStatusTotals_delete",
                                   "LocalOrderStatusTotals_update", "count_products_insert", "count_products_delete",
                                   "count_products_update", "count_product_groups_insert",
                                   "count_product_groups_delete", "count_product_groups_update",
                                   "LocalKeptRevenueSums_insert", "LocalKeptRevenueSums_delete",
                                   "LocalKeptRevenueSums_update", "LocalKeptEmployeeLineSums_insert",
                                   "LocalKeptEmployeeLineSums_delete",
                                   "LocalKeptEmployeeLineSums_update", "LocalKeptPersonOrderSums_insert",
                                   "LocalKeptPersonOrderSums_delete", "LocalKeptPersonOrderSums_update"}));
  EXPECT_EQ(kv_get(conn, "schemaVersion").value(), std::optional<std::string>("1"));
  EXPECT_EQ(texts(conn, "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));

  // The seeded labels, in document order, with absent members as defaults.
  std::vector<std::string> seed_ids;
  for (const auto& e : SEEDS().metaData) seed_ids.push_back(e.at("id").get<std::string>());
  ASSERT_EQ(seed_ids.size(), 74u);
  // Rows come back in rowid order, which here is the order they were inserted, so this checks the
  // order of seeding as well as the ids.
  EXPECT_EQ(texts(conn, "SELECT id FROM MetaData ORDER BY rowid"), seed_ids);
  auto money = select_row_by_pk(conn, "MetaData", "5be899f0-d00b-5992-8d6e-0f4da70c5d86").value();
  ASSERT_TRUE(money);
  EXPECT_EQ((*money)["noChange"], true);
  EXPECT_EQ((*money)["option"], nullptr);
  auto fee = select_row_by_pk(conn, "MetaData", "2e2821cf-3b73-52a8-addb-2cab37ddad8b").value();
  ASSERT_TRUE(fee);
  EXPECT_EQ((*fee)["noChange"], false);
  EXPECT_FALSE(fs::exists(safety_copy())) << "nothing moved, so no safety copy";

  const std::string before = schema_dump();
  // Includes updatedAt, so a second sync that rewrote a label with the same text but a new time
  // would show. The coalesce keeps a NULL time from turning the whole joined value NULL.
  const auto rows_before = texts(conn, "SELECT id || label || coalesce(updatedAt, '') FROM MetaData ORDER BY rowid");
  sync_ok();
  EXPECT_EQ(schema_dump(), before);
  EXPECT_EQ(texts(conn, "SELECT id || label || coalesce(updatedAt, '') FROM MetaData ORDER BY rowid"), rows_before);
  EXPECT_FALSE(fs::exists(safety_copy()));

  // A database made before an index was added gets it at the next sync.
  for (const char* ix : {"Products_shopId_active_skuCode", "Products_shopId_groupId", "Products_shopId_active_skuLength"})
    ASSERT_TRUE(conn.exec("DROP INDEX \"" + std::string(ix) + "\""));
  sync_ok();
  // Equal dumps mean the three indexes came back with the same SQL text, and that nothing else
  // changed along the way.
  EXPECT_EQ(schema_dump(), before);
}

// Seeding goes by id: an id already there keeps its row, edits included, and a missing id is
// inserted again. The final count of 74 shows the edited label wasn't added a second time.
TEST_F(SchemaSync, SeededLabelsKeepEditsAndComeBackWhenDeleted) {
  sync_ok();
  run("UPDATE MetaData SET label = 'Sửa rồi' WHERE id = 'f9f150ef-c9ea-531c-a549-de01251e7156'");
  run("DELETE FROM MetaData WHERE id = '61222e52-b51e-5f68-ac38-f1d910ddda4c'");
  sync_ok();
  EXPECT_EQ(texts(conn, "SELECT label FROM MetaData WHERE id = 'f9f150ef-c9ea-531c-a549-de01251e7156'"),
            (std::vector<std::string>{"Sửa rồi"}));
  // The label itself holds a slash: "Hỗ trợ 24/7", then the joining "/", then the group key
  // "shopUtilities".
  EXPECT_EQ(texts(conn, "SELECT label || '/' || groupKey FROM MetaData WHERE id = '61222e52-b51e-5f68-ac38-f1d910ddda4c'"),
            (std::vector<std::string>{"Hỗ trợ 24/7/shopUtilities"}));
  EXPECT_EQ(texts(conn, "SELECT count(*) FROM MetaData"), (std::vector<std::string>{"74"}));
}

// An older layout of Products: JSON fields kept as plain text columns, one
// of them holding numbers as the database stored them.
TEST_F(SchemaSync, LegacyJsonColumnsMoveToSideStorageAfterOneSafetyCopy) {
  // metaInfo has no declared type, so SQLite keeps 42 and 2.5 as numbers; in a TEXT column they
  // would turn into the strings '42' and '2.5'.
  run("CREATE TABLE Products (productId TEXT PRIMARY KEY, productName TEXT, images TEXT, metaInfo, properties TEXT)");
  run("INSERT INTO Products VALUES ('p1', 'Cà phê', '[\"a.jpg\",\"b.jpg\"]', '{\"k\":1}', '[{\"name\":\"Size\"}]')");
  run("INSERT INTO Products VALUES ('p2', 'Trà', 'không phải JSON', 42, NULL)");
  run("INSERT INTO Products VALUES ('p3', 'Bánh', NULL, 2.5, NULL)");
  sync_ok();

  ASSERT_TRUE(fs::exists(safety_copy()));
  {
    // The inner block closes the copy's connection before the file's bytes are read further down.
    auto copy = open_encrypted(safety_copy(), key);
    ASSERT_TRUE(copy) << "the copy carries the database key";
    // The copy still has the images column, so it was taken before the column was removed from the
    // live table.
    EXPECT_EQ(texts(*copy, "SELECT images FROM Products WHERE productId = 'p1'"),
              (std::vector<std::string>{"[\"a.jpg\",\"b.jpg\"]"}));
  }
  auto cols = column_names(conn, "Products");
  for (const char* gone : {"images", "metaInfo", "properties"})
    EXPECT_EQ(std::count(cols.begin(), cols.end(), gone), 0) << gone;

  auto p1 = select_row_by_pk(conn, "Products", "p1").value().value();
  EXPECT_EQ(p1["productName"], "Cà phê");
  EXPECT_EQ(p1["images"], Json::parse(R"(["a.jpg","b.jpg"])"));
  EXPECT_EQ(p1["metaInfo"], Json::parse(R"({"k":1})"));
  EXPECT_EQ(p1["properties"], Json::parse(R"([{"name":"Size"}])"));
  EXPECT_EQ(p1["price"], nullptr) << "a column added to an old table is NULL in old rows";
  auto p2 = select_row_by_pk(conn, "Products", "p2").value().value();
  // Text that doesn't parse as JSON is kept as a JSON string of the same characters, not lost or
  // refused. A bare number stays a number, and NULL reads back as null.
  EXPECT_EQ(p2["images"], "không phải JSON");
  EXPECT_EQ(p2["metaInfo"], 42);
  EXPECT_EQ(p2["properties"], nullptr);
  auto p3 = select_row_by_pk(conn, "Products", "p3").value().value();
  EXPECT_EQ(p3["metaInfo"], 2.5);

  // A later run that moves data again finds the copy and leaves it alone.
  const std::string copy_bytes = read_file(safety_copy());
  // Putting the column back makes Products an old layout again, with one value to move: p3, whose
  // images were NULL in the first run, now gets ["c.jpg"].
  run("ALTER TABLE Products ADD COLUMN images TEXT");
  run("UPDATE Products SET images = '[\"c.jpg\"]' WHERE productId = 'p3'");
  sync_ok();
  EXPECT_EQ(read_file(safety_copy()), copy_bytes);
  EXPECT_EQ(select_row_by_pk(conn, "Products", "p3").value().value()["images"], Json::parse(R"(["c.jpg"])"));
}

// One value that can't be moved fails the whole sync. The tables it would have created must be
// gone as well, so Products alone remains, with its old columns.
TEST_F(SchemaSync, UnreadableLegacyValueRollsBackAllTableWork) {
  struct Case {
    const char* name;
    const char* insert;
  };
  const Case cases[] = {
      {"blob value", "INSERT INTO Products VALUES ('p1', x'00ff')"},
      {"integer row id", "INSERT INTO Products VALUES (7, '[]')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The failed sync leaves the old Products in place, so the next case has to remove it first.
    run("DROP TABLE IF EXISTS Products");
    // Neither column has a type, so the key 7 stays an integer and x'00ff' a blob. With a TEXT
    // key, 7 would be stored as '7' and the second case would test nothing.
    run("CREATE TABLE Products (productId PRIMARY KEY, images)");
    run(c.insert);
    auto r = sync_schema(conn, key);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "DB_ERROR");
    // The transaction must be closed after the failure, or the next case's statements would run
    // inside it.
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(names_of(conn, "table"), (std::set<std::string>{"Products"}));
    EXPECT_EQ(column_names(conn, "Products"), (std::vector<std::string>{"productId", "images"}));
  }
}

// A column the schema no longer declares is dropped with the undeclared
// indexes on its table; when it still holds a value, only after the one-time
// safety copy keeps that value.
TEST_F(SchemaSync, ObsoleteColumnsAreDroppedAndTheirDataIsCopiedFirst) {
  for (bool holds_data : {false, true}) {
    SCOPED_TRACE(holds_data ? "column with data" : "empty column");
    // Clears the copy left by an earlier round, so the check for its existence speaks of this
    // round alone. Removing a file that isn't there is no error.
    fs::remove(safety_copy());
    run("DROP TABLE IF EXISTS Contacts");
    sync_ok();
    run("ALTER TABLE Contacts ADD COLUMN oldNote TEXT");
    // SQLite's DROP COLUMN refuses a column that an index uses, so this index makes the test cover
    // that case too.
    run("CREATE INDEX Contacts_oldNote ON Contacts (oldNote)");
    run(std::string("INSERT INTO Contacts (contactId, oldNote) VALUES ('c1', ") + (holds_data ? "'ghi chú'" : "NULL") + ")");
    sync_ok();

    auto cols = column_names(conn, "Contacts");
    EXPECT_EQ(std::count(cols.begin(), cols.end(), "oldNote"), 0);
    auto indexes = names_of(conn, "index");
    EXPECT_FALSE(indexes.contains("Contacts_oldNote"));
    for (const auto& ix : lookup_model("Contacts").indexes) {
      std::string name = "Contacts";
      for (const auto& f : ix.fields) name += "_" + f;
      EXPECT_TRUE(indexes.contains(name)) << name;
    }
    // Checks both ways: a column holding only NULL goes without a copy, and one holding a value
    // must leave a copy behind.
    ASSERT_EQ(fs::exists(safety_copy()), holds_data);
    if (holds_data) {
      auto copy = open_encrypted(safety_copy(), key);
      ASSERT_TRUE(copy);
      EXPECT_EQ(texts(*copy, "SELECT oldNote FROM Contacts"), (std::vector<std::string>{"ghi chú"}));
    }
  }
}

// Two undeclared tables are empty and go; the third holds a single row and stays, though its name
// looks like a side table of Products just as the first one's does.
TEST_F(SchemaSync, TablesOutsideTheSchemaGoOnlyWhenEmpty) {
  run("CREATE TABLE \"Products_oldList\" (_id TEXT, _pos INTEGER, value)");
  // The doubled quote stands for one, so the stored name is Cũ"lạ. A DROP TABLE that didn't double
  // it again would be a syntax error.
  run("CREATE TABLE \"Cũ\"\"lạ\" (x)");  // a quote in the name
  run("CREATE TABLE \"Products_kept\" (x)");
  run("INSERT INTO \"Products_kept\" VALUES (1)");
  sync_ok();
  auto tables = names_of(conn, "table");
  EXPECT_FALSE(tables.contains("Products_oldList"));
  EXPECT_FALSE(tables.contains("Cũ\"lạ"));
  EXPECT_TRUE(tables.contains("Products_kept"));
}

TEST_F(SchemaSync, StoredVersionTwoOrMoreIsRefused) {
  struct Case {
    const char* stored;
    bool refused;
  };
  // The refused versions come first: an accepted sync creates MetaData, which would then break the
  // later check that it is absent. "15" shows the comparison is by number, since as text it sorts
  // before "2". Zero, negatives and text that is no plain number are accepted and replaced by "1".
  const Case cases[] = {{"2", true}, {"15", true}, {"1", false}, {"0", false},
                        {"-1", false}, {"abc", false}, {" 1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    run("DROP TABLE IF EXISTS LocalKV");
    // Made by hand because kv_set needs the table before any sync has run, and dropped each time
    // so no earlier version remains.
    run("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT)");
    ASSERT_TRUE(kv_set(conn, "schemaVersion", c.stored));
    auto r = sync_schema(conn, key);
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), kNewerSchemaMessage);
      EXPECT_EQ(kv_get(conn, "schemaVersion").value(), std::optional<std::string>(c.stored));
      EXPECT_FALSE(names_of(conn, "table").contains("MetaData")) << "nothing else is touched";
    } else {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(kv_get(conn, "schemaVersion").value(), std::optional<std::string>("1"));
    }
  }
}

TEST_F(SchemaSync, ProductWordCountsAreFilledOnce) {
  sync_ok();
  // lengthSearch is left out here and so is NULL, which the next sync fills. Row 'd' below already
  // has 9 and keeps it, though its text has three words.
  run("INSERT INTO Products (productId, textSearch) VALUES ('a', '  ca  phe '), ('b', NULL), ('c', '')");
  run("INSERT INTO Products (productId, textSearch, lengthSearch) VALUES ('d', 'mot hai ba', 9)");
  sync_ok();
  // The 3 for '  ca  phe ' fits the trimmed text's two inner spaces plus one, so a double space
  // counts as an extra word. NULL and empty text both give 1. A count left unfilled would make its
  // joined value NULL and show as "<null>".
  EXPECT_EQ(texts(conn, "SELECT productId || '=' || lengthSearch FROM Products ORDER BY productId"),
            (std::vector<std::string>{"a=3", "b=1", "c=1", "d=9"}));
}

TEST_F(SchemaSync, InventoryWarningTriggerFiresOnlyForTrackedBaseUnits) {
  sync_ok();
  // Each row starts at 10, above its warning level of 5. 'off' isn't active and 'unit' has a ratio
  // of 2, so when all three fall to 2, only 'ok' should be recorded.
  run("INSERT INTO Products (productId, active, enableInventory, ratioToBaseUnit, noInventory, valueWarningInventory) "
      "VALUES ('ok', 1, 1, 1, 10, 5), ('off', 0, 1, 1, 10, 5), ('unit', 1, 1, 2, 10, 5)");
  run("UPDATE Products SET noInventory = 2");
  run("UPDATE Products SET noInventory = 2");  // no change: no row
  run("UPDATE Products SET noInventory = 8 WHERE productId = 'ok'");  // above the warning level
  // Expects exactly one row: the repeated update to 2 and the rise to 8 must not add a second
  // "ok".
  EXPECT_EQ(texts(conn, "SELECT productId FROM LocalInventoryWarnings"), (std::vector<std::string>{"ok"}));
  auto at = texts(conn, "SELECT at FROM LocalInventoryWarnings");
  ASSERT_EQ(at.size(), 1u);
  // Checks the shape of the time, not its value: 24 characters as in the sample, with 'T' at index
  // 10, right after the ten characters of the date.
  EXPECT_EQ(at[0].size(), std::string("2025-01-31T02:15:00.000Z").size()) << at[0];
  EXPECT_TRUE(at[0].ends_with("Z") && at[0][10] == 'T') << at[0];
}

}  // namespace

// A shop opened from before an index was widened keeps no copy of the
// narrow one: the sync drops it, and the declared wide one stays.
TEST_F(SchemaSync, IndexesReplacedByWiderOnesAreDropped) {
  // The first sync creates the declared indexes, the narrow ones are then added by hand, and the
  // second sync has to tell them apart.
  sync_ok();
  run("CREATE INDEX \"SellOrders_shopId_kindOfOrder_time\" ON \"SellOrders\" (\"shopId\", \"kindOfOrder\", \"time\")");
  run("CREATE INDEX \"SellOrders_shopId_kindOfOrder_statusOfOrder_subStatus_netAmount_moneyPay_noProduct_noQuantity\" "
      "ON \"SellOrders\" (\"shopId\", \"kindOfOrder\", \"statusOfOrder\", \"subStatus\", \"netAmount\", \"moneyPay\", "
      "\"noProduct\", \"noQuantity\")");
  // Must list the same columns in the same order as report_names, since the index names below are
  // built from one and their columns from the other.
  const std::string report_columns =
      "\"statusOfOrder\", \"kindOfOrder\", \"productAmount\", \"netAmount\", \"moneyPay\", \"transportFee\", "
      "\"otherFee\", \"moneyRedeem\", \"moneyPromotion\", \"moneyDiscount\", \"moneyCost\", \"orderId\", "
      "\"contactId\", \"turnVisit\"";
  const std::string report_names =
      "statusOfOrder_kindOfOrder_productAmount_netAmount_moneyPay_transportFee_otherFee_moneyRedeem_"
      "moneyPromotion_moneyDiscount_moneyCost_orderId_contactId_turnVisit";
  const std::string covered_names = "noQuantity_moneyProfit_noProduct_employeeId_createdAt";
  const std::string narrow_by_time = "SellOrders_shopId_time_" + report_names;
  // Here time comes last, after the report columns, so the name ends in "_time" before the wide
  // index adds its own columns.
  const std::string narrow_by_change = "SellOrders_shopId_changeStatusTime_" + report_names + "_time";
  run("CREATE INDEX \"" + narrow_by_time + "\" ON \"SellOrders\" (\"shopId\", \"time\", " + report_columns + ")");
  run("CREATE INDEX \"" + narrow_by_change + "\" ON \"SellOrders\" (\"shopId\", \"changeStatusTime\", " +
      report_columns + ", \"time\")");
  sync_ok();
  const auto indexes = names_of(conn, "index");
  const std::set<std::string> present(indexes.begin(), indexes.end());
  EXPECT_FALSE(present.contains("SellOrders_shopId_kindOfOrder_time"));
  EXPECT_FALSE(present.contains(
      "SellOrders_shopId_kindOfOrder_statusOfOrder_subStatus_netAmount_moneyPay_noProduct_noQuantity"));
  // This declared index starts with the same three columns as the dropped
  // SellOrders_shopId_kindOfOrder_time, so it can serve the lookups the narrow one did.
  EXPECT_TRUE(present.contains("SellOrders_shopId_kindOfOrder_time_statusOfOrder_textSearch"));
  EXPECT_FALSE(present.contains(narrow_by_time));
  EXPECT_FALSE(present.contains(narrow_by_change));
  // The wide name is the narrow one with the covered columns added. The set is searched by whole
  // name, so the wide index can't be mistaken for the narrow one.
  EXPECT_TRUE(present.contains(narrow_by_time + "_" + covered_names));
  EXPECT_TRUE(present.contains(narrow_by_change + "_" + covered_names));
}
