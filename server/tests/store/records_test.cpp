// The record store over a small schema of its own: the schema document
// reader, conditions, conversions, side storage and the write operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "base/api_error.hpp"
#include "base/embedded.hpp"
#include "query_plan.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

namespace {

using mirel::DbConn;
using mirel::FieldType;
using mirel::Json;
using mirel::Model;
using mirel::SqlValue;
using mirel::StoreFilter;
using mirel::StoreQuery;

// The order of the models matters: items(), counters() and the auto-increment test reach them by
// position (0, 1, 2). The fields are picked to reach each way of storing: "tags" leaves "as" out
// and so shows the default of ARRAY, "images", "lines" and "address" name theirs, "meta" shows the
// default of JSON. "uuid" and "UUID" differ in case on purpose. A new member, field or index
// changes the expected statements and counts further down, such as the six JSON fields.
constexpr std::string_view kTestModels = R"([
 {"model": "Item", "table": "Items", "fields": [
   {"name": "itemId", "type": "TEXT", "pk": true, "default": {"fn": "uuid"}},
   {"name": "shopId", "type": "TEXT"},
   {"name": "note", "type": "TEXT"},
   {"name": "price", "type": "REAL", "default": {"value": 0}},
   {"name": "qty", "type": "INTEGER"},
   {"name": "active", "type": "BOOLEAN", "default": {"value": true}},
   {"name": "time", "type": "DATE"},
   {"name": "seenAt", "type": "DATE", "default": {"fn": "now"}},
   {"name": "stamp", "type": "TEXT", "default": {"fn": "UUID"}},
   {"name": "tags", "type": "ARRAY", "default": {"value": []}},
   {"name": "images", "type": "JSON", "as": "list"},
   {"name": "lines", "type": "JSON", "as": "rows", "keys": [
     {"name": "productId", "type": "TEXT"}, {"name": "quantity", "type": "REAL"},
     {"name": "done", "type": "BOOLEAN"}, {"name": "count", "type": "INTEGER"}]},
   {"name": "address", "type": "JSON", "as": "cols", "keys": [
     {"name": "detail", "type": "TEXT"}, {"name": "shortAddress", "type": "TEXT"}, {"name": "gmap", "type": "TEXT"}]},
   {"name": "meta", "type": "JSON"},
   {"name": "extra", "type": "JSON", "default": {"value": {}}, "notNull": true},
   {"name": "createdAt", "type": "DATE"},
   {"name": "updatedAt", "type": "DATE"}],
  "indexes": [{"unique": false, "fields": ["shopId", "price"]}]},
 {"model": "Counter", "table": "Counters", "fields": [
   {"name": "counterId", "type": "TEXT", "pk": true},
   {"name": "shopId", "type": "TEXT"},
   {"name": "amount", "type": "REAL"},
   {"name": "hits", "type": "INTEGER"},
   {"name": "updatedAt", "type": "DATE"}],
  "indexes": []},
 {"model": "Log", "table": "Logs", "fields": [
   {"name": "logId", "type": "INTEGER", "pk": true, "autoIncrement": true},
   {"name": "text", "type": "TEXT"}],
  "indexes": []}
])";

// The document is parsed once, at the first call, and the models then live until the program ends.
// Tests keep references and Field pointers into this vector, so it must not be rebuilt or changed
// between tests.
const std::vector<Model>& test_models() {
  static const std::vector<Model> models = [] {
    auto parsed = mirel::parse_models_document(kTestModels);
    // A schema that does not parse cannot be reported through an ASSERT here, because the function
    // returns a value. The throw carries the reader's message into whichever test called first,
    // and the static stays uninitialised, so the next caller parses again.
    if (!parsed) throw std::runtime_error(parsed.error());
    return std::move(*parsed);
  }();
  return models;
}
// Both accessors depend on the position of the model in kTestModels, not on its name.
const Model& items() { return test_models()[0]; }
const Model& counters() { return test_models()[1]; }

// A prefix tells the stored type, which a bare number or text would hide: integer 1 is "i:1", text
// "1" is "t:1", and double 10 is "r:10.0" because the JSON dump keeps the fraction. The expected
// parameters and conversions below rest on this difference. A blob's bytes are not shown.
std::string repr(const SqlValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "null";
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return "i:" + std::to_string(x);
        else if constexpr (std::is_same_v<T, double>)
          return "r:" + Json(x).dump();
        else if constexpr (std::is_same_v<T, std::string>)
          return "t:" + x;
        else
          return "blob";
      },
      v);
}

// Values are joined by one blank, and no values give an empty text. A text value that itself holds
// a blank would look like two parts, so expected lists are best kept to values without one.
std::string repr_all(const std::vector<SqlValue>& vs) {
  std::string out;
  for (const auto& v : vs) out += (out.empty() ? "" : " ") + repr(v);
  return out;
}

// ---- the schema document ----

TEST(ModelsDocument, ReadsFieldsDefaultsAndStorage) {
  const Model& m = items();
  EXPECT_EQ(m.row_key()->name, "itemId");
  ASSERT_TRUE(m.row_key()->default_value);
  EXPECT_TRUE(m.row_key()->default_value->makes_uuid());
  EXPECT_FALSE(m.find_field("stamp")->default_value->makes_uuid());  // "UUID" is a time generator
  // "tags" declares no "as", so List is what an ARRAY gets by default; "meta" on the next line
  // does the same for JSON, which becomes Tree.
  EXPECT_EQ(m.find_field("tags")->storage(), mirel::StoreAs::List);
  EXPECT_EQ(m.find_field("meta")->storage(), mirel::StoreAs::Tree);
  EXPECT_EQ(m.find_field("note")->storage(), mirel::StoreAs::Tree);  // unused for plain fields
  EXPECT_EQ(m.find_field("tags")->side_table, "Items_tags");
  EXPECT_TRUE(m.find_field("address")->side_table.empty());
  // Four columns for three declared keys: the count column "address_n" stands first, so key number
  // k is found at columns[k + 1] and "gmap", the third key, at index 3.
  ASSERT_EQ(m.find_field("address")->columns.size(), 4u);
  EXPECT_EQ(m.find_field("address")->columns[3].name, "address_gmap");
  // The six are tags, images, lines, address, meta and extra: ARRAY and JSON fields are both
  // counted, whatever their way of storing.
  EXPECT_EQ(m.json_field_indexes.size(), 6u);
  EXPECT_TRUE(m.has_updated_at);
  // Field names are matched with their case, and a name that is not found gives a null pointer.
  // That is why the other lookups in this test may be dereferenced only for names the schema
  // declares.
  EXPECT_EQ(m.find_field("SHOPID"), nullptr);
}

// The reader is strict about the members it knows and lenient about the rest. A known member must
// have its kind and may stand once; an unknown one is skipped, even when it is given twice. Null
// is not treated alike everywhere: "default": null means no default and "as": null is accepted,
// while "pk": null, "keys": null and "fields": null are refused.
TEST(ModelsDocument, StrictReader) {
  // The field under test is put behind a sound key field "id", so it is field 1 of model 0. The
  // place checked in the message below, "/0/fields/1/type", follows from that.
  auto doc = [](std::string field) {
    return R"([{"model": "A", "table": "As", "fields": [{"name": "id", "type": "TEXT", "pk": true}, )" + field +
           R"(], "indexes": []}])";
  };
  struct Case {
    std::string text;
    bool ok;
    std::string check;  // for ok: a description of what must hold; for a fault: a text of the message
  };
  // Pairs of cases mark the borders: "fn" wins over "value" when it is a text, but a number as
  // "fn" is passed over and "value" counts. White space after the array is accepted, any other
  // text there is a parse error. A descending field has to be one of the fields of its own index.
  const std::vector<Case> cases = {
      {doc(R"({"name": "a", "type": "JSON"})"), true, "plain JSON is tree"},
      {doc(R"({"name": "a", "type": "TEXT", "default": null})"), true, "no default"},
      {doc(R"({"name": "a", "type": "TEXT", "default": {"fn": "uuid", "value": 1}})"), true, "fn wins"},
      {doc(R"({"name": "a", "type": "TEXT", "default": {"fn": 5, "value": 1}})"), true, "value"},
      {doc(R"({"name": "a", "type": "JSON", "default": {"value": null}})"), true, "explicit null"},
      {doc(R"({"name": "a", "type": "TEXT", "notNull": true, "as": null, "keys": []})"), true, "undeclared skipped"},
      {doc(R"({"name": "a", "type": "text"})"), false, "unknown FieldType \"text\""},
      {doc(R"({"name": "a", "type": "JSON", "as": "Rows"})"), false, "unknown StoreAs"},
      {doc(R"({"name": "a", "type": "TEXT", "pk": null})"), false, "\"pk\" is not true or false"},
      {doc(R"({"name": "a", "type": "TEXT", "keys": null})"), false, "\"keys\" is not an array"},
      {doc(R"({"name": "a", "type": "TEXT", "default": 5})"), false, "default is neither"},
      {doc(R"({"name": "a", "type": "TEXT", "default": {"other": 1}})"), false, "default is neither"},
      {doc(R"({"name": "a", "name": "b", "type": "TEXT"})"), false, "member \"name\" of Field given twice"},
      {doc(R"({"name": "a", "type": "TEXT", "x": 1, "x": 2})"), true, "undeclared twice is fine"},
      {doc(R"({"name": "a", "type": "TEXT", "default": {"fn": "now", "fn": "uuid"}})"), false, "given twice"},
      {doc(R"({"type": "TEXT"})"), false, "missing member \"name\""},
      {R"([{"model": "A", "table": "As", "fields": []}])", false, "missing member \"indexes\""},
      {R"([{"model": "A", "table": "As", "fields": [], "indexes": [{"fields": ["x"]}]}])", false,
       "missing member \"unique\""},
      {R"([{"model": "A", "table": "As", "fields": null, "indexes": []}])", false, "\"fields\" is not an array"},
      {R"([{"model": "A", "table": "As", "fields": [], "indexes": [{"unique": false, "fields": ["x"], "desc": "x"}]}])",
       false, "\"desc\" is not an array"},
      {R"([{"model": "A", "table": "As", "fields": [], "indexes": [{"unique": false, "fields": ["x"], "desc": ["y"]}]}])",
       false, "descending field is not a field of the index"},
      {R"([] x)", false, "parse error"},
      {R"([]   )", true, "white space after"},
      {R"({})", false, "not an array"},
  };
  // The text in `check` is compared for refused documents alone; for accepted ones it is a label
  // for the reader of the table.
  for (const auto& c : cases) {
    auto r = mirel::parse_models_document(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text << " -> " << (r ? "ok" : r.error());
    if (!r) {
      // rfind with position 0 finds the text at the very start or not at all, so this asks that
      // every message begins with the document's name.
      EXPECT_EQ(r.error().rfind("models.json", 0), 0u) << r.error();
      EXPECT_NE(r.error().find(c.check), std::string::npos) << r.error();
    }
  }
  // The message places the fault.
  auto bad = mirel::parse_models_document(doc(R"({"name": "a", "type": "text"})"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("/0/fields/1/type line 1 column"), std::string::npos) << bad.error();

  // Here the accepted defaults are looked into: the numeric "fn" is dropped, the kind is Value,
  // and the empty object arrives as an object and not as null or as a missing default.
  auto defaults = mirel::parse_models_document(doc(R"({"name": "a", "type": "TEXT", "default": {"fn": 5, "value": {}}})"));
  ASSERT_TRUE(defaults);
  const auto& d = (*defaults)[0].fields[1].default_value;
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, mirel::DefaultValue::Kind::Value);
  EXPECT_EQ(d->value, Json::object());
  auto none = mirel::parse_models_document(doc(R"({"name": "a", "type": "TEXT", "default": null})"));
  // A null default leaves the optional empty. It is not the same as {"value": null}, which the
  // table above accepts as a default that has the value null.
  EXPECT_FALSE((*none)[0].fields[1].default_value.has_value());
}

// The map is keyed by table name, so two models of one table leave a single entry, and the later
// one in the document replaces the earlier.
TEST(ModelsDocument, LaterModelOfATableWins) {
  auto parsed = mirel::parse_models_document(R"([
    {"model": "A", "table": "T", "fields": [{"name": "x", "type": "TEXT", "pk": true}], "indexes": []},
    {"model": "B", "table": "T", "fields": [{"name": "y", "type": "TEXT", "pk": true}], "indexes": []}])");
  ASSERT_TRUE(parsed);
  auto map = mirel::build_model_map(std::move(*parsed));
  ASSERT_EQ(map.size(), 1u);
  // The lookup goes by string_view, without building a std::string for the key.
  EXPECT_EQ(map.find(std::string_view("T"))->second.model, "B");
}

// The order of the statements is part of what is checked: the main table first, then the side
// tables, each followed by what belongs to it, and the declared index of the model last.
TEST(ModelsDocument, TableStatements) {
  auto ddl = mirel::model_table_ddl(items());
  // This must stay an ASSERT: the lines below index the vector, and a short list would be read
  // past its end.
  ASSERT_GE(ddl.size(), 5u);
  EXPECT_EQ(ddl[0].rfind("CREATE TABLE IF NOT EXISTS \"Items\" (\"itemId\" TEXT, \"shopId\" TEXT, ", 0), 0u);
  // Plain columns come first and the pieces of JSON fields after them, in schema order. A field
  // with a side table leaves just its count column in the main table, while "address", stored as
  // cols, adds one column per key behind its count.
  EXPECT_NE(ddl[0].find("\"tags_n\" INTEGER, \"images_n\" INTEGER, \"lines_n\" INTEGER, \"address_n\" INTEGER, "
                        "\"address_detail\" TEXT, \"address_shortAddress\" TEXT, \"address_gmap\" TEXT"),
            std::string::npos);
  EXPECT_NE(ddl[0].find(", PRIMARY KEY (\"itemId\"))"), std::string::npos);
  // The "value" column has no declared type, so SQLite converts nothing on the way in: the number
  // 1 and the text "1" stay different elements. The HasAny conditions further down depend on that.
  EXPECT_EQ(ddl[1],
            "CREATE TABLE IF NOT EXISTS \"Items_tags\" (\"_id\" TEXT, \"_pos\" INTEGER, \"value\", PRIMARY KEY "
            "(\"_id\",\"_pos\")) WITHOUT ROWID");
  EXPECT_EQ(ddl[2], "CREATE INDEX IF NOT EXISTS \"Items_tags_value\" ON \"Items_tags\" (\"value\")");
  // A rows field gets one typed column per key instead of "value"; a BOOLEAN key is held as
  // INTEGER. The statement is searched for anywhere in the list, since its position depends on the
  // fields before it.
  EXPECT_NE(std::find(ddl.begin(), ddl.end(),
                      "CREATE TABLE IF NOT EXISTS \"Items_lines\" (\"_id\" TEXT, \"_pos\" INTEGER, \"productId\" TEXT, "
                      "\"quantity\" REAL, \"done\" INTEGER, \"count\" INTEGER, PRIMARY KEY (\"_id\",\"_pos\")) "
                      "WITHOUT ROWID"),
            ddl.end());
  // The two blanks after CREATE belong to the expected text, which is compared as a whole.
  EXPECT_EQ(ddl.back(), "CREATE  INDEX IF NOT EXISTS \"Items_shopId_price\" ON \"Items\" (\"shopId\",\"price\")");
}

// A descending field of an index is created descending; the index keeps the
// name of its fields.
TEST(ModelsDocument, DescendingIndexFields) {
  auto parsed = mirel::parse_models_document(R"([{"model": "A", "table": "As", "fields": [
      {"name": "id", "type": "TEXT", "pk": true}, {"name": "x", "type": "TEXT"}, {"name": "y", "type": "REAL"}],
      "indexes": [{"unique": false, "fields": ["x", "y", "id"], "desc": ["y"]}]}])");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(mirel::model_table_ddl((*parsed)[0]).back(),
            "CREATE  INDEX IF NOT EXISTS \"As_x_y_id\" ON \"As\" (\"x\",\"y\" DESC,\"id\")");
}

// This test runs against the program's real embedded schema and not the small one above, so it may
// name no particular table or field; it takes whichever model the map lists first.
TEST(ModelsDocument, EmbeddedLookupAndInterning) {
  // A models.json that is not embedded or does not parse is the fault this
  // test exists to catch: it fails, it never skips.
  auto text = mirel::embedded_document("models.json");
  ASSERT_TRUE(text) << "models.json is not embedded";
  const auto parsed = mirel::parse_models_document(*text);
  ASSERT_TRUE(parsed) << "the embedded models.json does not parse: " << parsed.error();
  const auto& map = mirel::MODELS();
  ASSERT_FALSE(map.empty());
  const Model& any = map.begin()->second;
  // Addresses are compared, not contents: the lookup hands out the model inside the map, so a
  // caller can hold the reference without a copy.
  EXPECT_EQ(&mirel::lookup_model(any.table), &any);
  // A table name that no model has raises FatalError. A null result is no option for a function
  // that returns a reference, and callers need no check of their own.
  try {
    mirel::lookup_model("NoSuchTables");
    ADD_FAILURE() << "no fault";
  } catch (const mirel::FatalError& e) {
    EXPECT_EQ(e.message, "Không có bảng NoSuchTables");
  }
  // A schema name comes back as the model's own copy; another name as one
  // kept copy.
  const std::string& field = any.fields.front().name;
  std::string copy = field;
  EXPECT_EQ(mirel::intern_field_name(copy), field);
  // The returned view must not point into the caller's string, or it would dangle once that string
  // is gone. Equal text at a different address shows it.
  EXPECT_NE(mirel::intern_field_name(copy).data(), copy.data());
  std::string other = "notAFieldAnywhere";
  const auto kept = mirel::intern_field_name(other);
  EXPECT_EQ(kept, other);
  // A second string with the same characters gives the same address as the first, so an unknown
  // name is kept once however often it is asked for.
  EXPECT_EQ(mirel::intern_field_name("notAFieldAnywhere").data(), kept.data());
}

// ---- a database with the test schema ----

class RecordStore : public ::testing::Test {
 protected:
  // Each test gets a new keyed database file with the tables of all three models and a clock that
  // stands still. A failed ASSERT in here makes gtest skip the test body, so the tests need not
  // check the connection again; TearDown still runs.
  void SetUp() override {
    // The seed and the test's name go into the directory name, which keeps different tests from
    // sharing a file.
    dir_ = std::filesystem::temp_directory_path() /
           ("mirel-records-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left the same directory behind; with its old tables and
    // rows in place the counts in the tests would be wrong.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto conn = DbConn::open(dir_ / "test.db");
    ASSERT_TRUE(conn) << conn.error().text();
    conn_ = std::move(*conn);
    // The key has to be set before any statement touches the file. A test that opens the file
    // again must give the same key, as the last one here does.
    ASSERT_TRUE(conn_.exec("PRAGMA key = \"x'" + std::string(64, 'a') + "'\""));
    // A double-quoted name that is no column must be refused, not read as a
    // text literal.
    sqlite3_db_config(conn_.raw(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(conn_.raw(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The shared "Attrs" table belongs to no model, so its statements are run apart from the
    // per-model ones. Leaves of every model's JSON fields go there, told apart by table, row and
    // field.
    for (const auto& sql : mirel::attrs_table_ddl()) ASSERT_TRUE(conn_.exec(sql)) << sql;
    for (const Model& m : test_models())
      for (const auto& sql : mirel::model_table_ddl(m)) ASSERT_TRUE(conn_.exec(sql)) << sql;
    // 1700000000000 milliseconds are 2023-11-14T22:13:20.000Z, the time that the tests expect in
    // "createdAt" and "updatedAt". A test that needs a later time advances the clock itself.
    mirel::set_test_clock(1700000000000);
  }
  // The clock is shared by the whole process and has to be given back, or later tests would see
  // the fixed time. The connection is closed before its directory is removed. One test has closed
  // it already by then, so a second close must be harmless.
  void TearDown() override {
    mirel::set_test_clock(std::nullopt);
    conn_.close();
    std::filesystem::remove_all(dir_);
  }

  // Inserts into "Items" and gives back the row as the store returned it, with its defaults filled
  // in. EXPECT is used because gtest's ASSERT cannot stand in a function that returns a value;
  // after a failure the caller goes on with a null Json.
  Json insert(Json record) {
    auto row = mirel::insert_row(conn_, items(), record);
    EXPECT_TRUE(row) << (row ? "" : row.error().text());
    return row ? *row : Json();
  }
  Json read(std::string_view id) {
    auto row = mirel::select_row_by_pk(conn_, items(), id);
    // Two layers are checked: the outer one is a database error, the inner one a key that has no
    // row. Both count as failures here, so a test that expects no row cannot use this helper.
    EXPECT_TRUE(row && *row) << id;
    return row && *row ? **row : Json();
  }
  // Gives the keys of the matching rows as a set, so the order in which SQLite visits rows does
  // not matter to the caller. No filters at all means every row.
  std::set<std::string> ids(std::vector<StoreFilter> filters) {
    StoreQuery q;
    q.filters = std::move(filters);
    q.columns = std::vector<mirel::FieldName>{"itemId"};
    auto rows = mirel::select_rows(conn_, items(), std::move(q));
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
    std::set<std::string> out;
    if (rows)
      for (const auto& r : *rows) out.insert(r.at("itemId").get<std::string>());
    return out;
  }
  // Every row of a statement, each as the JSON list of its columns.
  Json query(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto st = conn_.prepare_uncached(sql);
    EXPECT_TRUE(st) << sql;
    Json out = Json::array();
    if (!st) return out;
    st->bind_all(params);
    while (*st->step()) {
      Json row = Json::array();
      // Values come out by their SQLite type alone, without the schema: a stored boolean shows as
      // 1 or 0 and a REAL five as 5.0. That is what the storage tests want to see, in contrast to
      // read().
      for (int i = 0; i < st->column_count(); ++i) row.push_back(mirel::list_element_value(st->value(i)));
      out.push_back(row);
    }
    return out;
  }

  std::filesystem::path dir_;
  DbConn conn_;
};

// ---- conditions ----

TEST_F(RecordStore, EveryFilterRenderedAndRun) {
  // The three rows differ where conditions are easily confused. "note" is a text full of LIKE's
  // special characters, an empty text and a null; "meta" is an object, a null and an empty object;
  // "tags" holds texts, a number beside a text, and nothing.
  insert({{"itemId", "A"}, {"shopId", "s1"}, {"note", "50%_a\\b"}, {"price", 10}, {"tags", {"x", "y"}},
          {"meta", {{"k", 1}}}});
  insert({{"itemId", "B"}, {"shopId", "s2"}, {"note", ""}, {"price", 20}, {"tags", {"y", 1}}, {"meta", nullptr}});
  insert({{"itemId", "C"}, {"shopId", "s1"}, {"note", nullptr}, {"price", 30}, {"tags", Json::array()},
          {"meta", Json::object()}});
  using F = StoreFilter;
  // Each case fixes three things for one filter: the SQL without its leading " WHERE ", the bound
  // values in the notation of repr(), and the keys it selects when run. A change that keeps the
  // text but binds another type is therefore noticed too.
  struct Case {
    F filter;
    std::string sql;
    std::string params;
    std::set<std::string> matches;
  };
  const std::string has = "\"Items_tags\" WHERE \"_id\" = \"Items\".\"itemId\" AND \"value\" IN ";
  std::vector<Case> cases;
  cases.push_back({F::Eq("note", ""), "\"note\" = ?", "t:", {"B"}});
  cases.push_back({F::Eq("note", nullptr), "\"note\" IS NULL", "", {"C"}});
  // Row C is missing from the result although its note is not the empty text: in SQL a comparison
  // with NULL is not true, so "!=" drops null rows. Callers who want them have to add IsNull.
  cases.push_back({F::Ne("note", ""), "\"note\" != ?", "t:", {"A"}});
  cases.push_back({F::Ne("note", nullptr), "\"note\" IS NOT NULL", "", {"A", "B"}});
  // A JSON field has no column of its own name. Its count column is NULL exactly when the value is
  // null, so the condition moves to "meta_n"; C with its empty object is not null and stays out.
  cases.push_back({F::Eq("meta", nullptr), "\"meta_n\" IS NULL", "", {"B"}});
  cases.push_back({F::IsNull("meta"), "\"meta_n\" IS NULL", "", {"B"}});
  cases.push_back({F::IsNotNull("meta"), "\"meta_n\" IS NOT NULL", "", {"A", "C"}});
  cases.push_back({F::IsNotNull("note"), "\"note\" IS NOT NULL", "", {"A", "B"}});
  cases.push_back({F::Gt("price", 10), "\"price\" > ?", "r:10.0", {"B", "C"}});
  // The text "20" is bound as the double 20.0, since a compared value is first converted by the
  // field's type. Without that, a text would be compared with a number.
  cases.push_back({F::Ge("price", "20"), "\"price\" >= ?", "r:20.0", {"B", "C"}});
  cases.push_back({F::Lt("price", 20), "\"price\" < ?", "r:20.0", {"A"}});
  cases.push_back({F::Le("price", 20.0), "\"price\" <= ?", "r:20.0", {"A", "B"}});
  cases.push_back({F::In("shopId", {"s1", "s3", "s4"}), "\"shopId\" IN (?,?,?)", "t:s1 t:s3 t:s4", {"A", "C"}});
  cases.push_back({F::NotIn("shopId", {"s1"}), "\"shopId\" NOT IN (?)", "t:s1", {"B"}});
  // An empty list cannot become "IN ()" with a useful meaning for both directions, so it turns
  // into a constant: 0 matches nothing for In, and 1 matches everything for NotIn. HasAny and
  // HasAll with no values, and empty Or and And, follow the same logic.
  cases.push_back({F::In("shopId", {}), "0", "", {}});
  cases.push_back({F::NotIn("shopId", {}), "1", "", {"A", "B", "C"}});
  // The caller's text is looked for literally, anywhere in the column. Each %, _ and backslash
  // gets a backslash in front and the whole is put between two %: 50%_a\b is bound as
  // %50\%\_a\\b%.
  cases.push_back({F::Like("note", "50%_a\\b"), "\"note\" LIKE ? ESCAPE '\\'", "t:%50\\%\\_a\\\\b%", {"A"}});
  // A lone % finds just the row whose note contains that sign. Left unescaped it would also match
  // the empty note of B.
  cases.push_back({F::Like("note", "%"), "\"note\" LIKE ? ESCAPE '\\'", "t:%\\%%", {"A"}});
  cases.push_back({F::HasAny("tags", {"x"}), "EXISTS (SELECT 1 FROM " + has + "(?))", "t:x", {"A"}});
  // The number 1 finds B, while the text "1" on the next line finds nothing: values for a list
  // field are bound with their own type, as there is no declared element type to convert them to.
  cases.push_back({F::HasAny("tags", {1}), "EXISTS (SELECT 1 FROM " + has + "(?))", "i:1", {"B"}});
  cases.push_back({F::HasAny("tags", {"1"}), "EXISTS (SELECT 1 FROM " + has + "(?))", "t:1", {}});
  // The subquery counts how many different wanted values the row has and compares that with the
  // number asked for, here 2. A has both; B has "y" and the number 1, so its count is 1 and it
  // drops out. DISTINCT keeps a value that is repeated within a record from being counted twice.
  cases.push_back({F::HasAll("tags", {"x", "y"}), "(SELECT COUNT(DISTINCT \"value\") FROM " + has + "(?,?)) = 2",
                   "t:x t:y", {"A"}});
  cases.push_back({F::HasAll("tags", {"y"}), "(SELECT COUNT(DISTINCT \"value\") FROM " + has + "(?)) = 1", "t:y",
                   {"A", "B"}});
  cases.push_back({F::HasAll("tags", {}), "1", "", {"A", "B", "C"}});
  cases.push_back({F::HasAny("tags", {}), "0", "", {}});
  cases.push_back({F::Or({F::Eq("shopId", "s2")}), "(\"shopId\" = ?)", "t:s2", {"B"}});
  cases.push_back({F::Or({}), "0", "", {}});
  cases.push_back({F::And({}), "1", "", {"A", "B", "C"}});
  // The inner parentheses keep OR from being split by the stronger AND. A passes by its price of
  // 10, B passes the Or by its shop but is excluded by its key, and C with shop s1 and price 30
  // fails the Or.
  cases.push_back({F::And({F::Or({F::Eq("shopId", "s2"), F::Lt("price", 15)}), F::Ne("itemId", "B")}),
                   "((\"shopId\" = ? OR \"price\" < ?) AND \"itemId\" != ?)", "t:s2 r:15.0 t:B", {"A"}});
  // A raw condition names no field, so its number is bound as the text "15". It still compares as
  // a number, because SQLite applies the numeric affinity of the REAL column to the text.
  cases.push_back({F::Raw("\"price\" > ?", {15}), "(\"price\" > ?)", "t:15", {"B", "C"}});
  for (const auto& c : cases) {
    std::vector<F> one{c.filter};
    auto where = mirel::build_where_clause(items(), one);
    EXPECT_EQ(where.sql, " WHERE " + c.sql);
    EXPECT_EQ(repr_all(where.params), c.params) << c.sql;
    EXPECT_EQ(ids(one), c.matches) << c.sql;
  }
  // With no filters the clause is empty, without even the word WHERE, so it can be appended to any
  // statement as it is.
  auto none = mirel::build_where_clause(items(), {});
  EXPECT_EQ(none.sql, "");
  EXPECT_TRUE(none.params.empty());
  auto two = mirel::build_where_clause(items(), {F::Eq("shopId", "s1"), F::IsNull("note")});
  EXPECT_EQ(two.sql, " WHERE \"shopId\" = ? AND \"note\" IS NULL");
  EXPECT_EQ(ids({F::Eq("shopId", "s1"), F::IsNull("note")}), std::set<std::string>{"C"});
}

// A mistake in the caller's code raises FatalError while the condition is being built; a name the
// database does not know comes back as an ordinary error of the result. The two are kept apart
// here.
TEST_F(RecordStore, ProgrammingFaultsInConditions) {
  using F = StoreFilter;
  EXPECT_THROW(mirel::build_where_clause(items(), {F::Eq("nope", 1)}), mirel::FatalError);
  // A JSON field can be tested for null but not compared with a value, since its content lies in
  // several places. HasAny in the next check is refused on "meta" as well: a tree field has no
  // side table to search.
  EXPECT_THROW(mirel::build_where_clause(items(), {F::Eq("meta", 1)}), mirel::FatalError);
  EXPECT_THROW(mirel::build_where_clause(items(), {F::HasAny("meta", {1})}), mirel::FatalError);
  EXPECT_THROW(mirel::obj(Json::array()), mirel::FatalError);
  // The name is as unknown as in the first check, but a comparison with null binds no value that
  // would have to be converted by a field's type, so building it raises nothing.
  EXPECT_NO_THROW(mirel::build_where_clause(items(), {F::Eq("nope", nullptr)}));
  EXPECT_EQ(mirel::build_side_table_ref(items(), "tags"), "\"Items_tags\" WHERE \"_id\" = \"Items\".\"itemId\"");
  EXPECT_EQ(mirel::make_sql_placeholders(3), "?,?,?");
  // Zero still gives one placeholder, not an empty text. A caller must treat an empty list before
  // it comes here, as the In filter does with its constant 0.
  EXPECT_EQ(mirel::make_sql_placeholders(0), "?");
  // An unknown column is the database's refusal, not a fault.
  StoreQuery q;
  q.columns = std::vector<mirel::FieldName>{"itemId", "nope"};
  // This relies on the two settings made in SetUp: with double-quoted text literals allowed,
  // SQLite would read "nope" as a text and the select would succeed.
  EXPECT_FALSE(mirel::select_rows(conn_, items(), std::move(q)));
  // An index the model does not declare is a fault of the caller's code.
  EXPECT_THROW((void)mirel::select_page(conn_, items(), StoreQuery{.index = {"price", "shopId"}}), mirel::FatalError);
  // An index is named by its complete list of fields in their declared order. The model has shopId
  // and price, so neither the swapped pair above nor the first field alone names it.
  EXPECT_THROW((void)mirel::select_rows(conn_, items(), StoreQuery{.index = {"shopId"}}), mirel::FatalError);
}

// ---- conversions ----

TEST(Conversions, JsonToColumnValue) {
  const double nan = std::nan("");
  struct Case {
    FieldType type;
    Json value;
    std::string expected;
  };
  // Numbers for INTEGER are cut towards zero (-2.9 gives -2) and held at the 64-bit limits, and
  // NaN gives 0. A text is read as a number if it starts as one, without skipping blanks. A
  // boolean becomes 1 for INTEGER but null for REAL. "2025-01-31" without a time is midnight at
  // UTC+7, hence 17:00 UTC on the day before. What cannot be converted becomes null, while a
  // BOOLEAN that is not recognised becomes 0.
  const std::vector<Case> cases = {
      {FieldType::Text, "  x ", "t:  x "},
      {FieldType::Text, 5, "t:5"},
      {FieldType::Text, 1.5, "t:1.5"},
      {FieldType::Text, true, "t:true"},
      {FieldType::Text, Json::parse(R"({"a":1})"), "t:{\"a\":1}"},
      {FieldType::Text, Json::array({1, 2}), "t:[1,2]"},
      {FieldType::Text, nullptr, "null"},
      {FieldType::Integer, true, "i:1"},
      {FieldType::Integer, -7, "i:-7"},
      {FieldType::Integer, Json::parse("18446744073709551615"), "i:9223372036854775807"},
      {FieldType::Integer, 1e30, "i:9223372036854775807"},
      {FieldType::Integer, -1e30, "i:-9223372036854775808"},
      {FieldType::Integer, -2.9, "i:-2"},
      {FieldType::Integer, nan, "i:0"},
      {FieldType::Integer, "12.7", "i:12"},
      {FieldType::Integer, "abc", "null"},
      {FieldType::Integer, " 12", "null"},
      {FieldType::Integer, "-inf", "i:-9223372036854775808"},
      {FieldType::Integer, "nan", "i:0"},
      {FieldType::Integer, Json::array({1}), "null"},
      {FieldType::Real, 3, "r:3.0"},
      {FieldType::Real, "2.5", "r:2.5"},
      {FieldType::Real, "x", "null"},
      {FieldType::Real, true, "null"},
      {FieldType::Real, Json::object(), "null"},
      {FieldType::Boolean, true, "i:1"},
      {FieldType::Boolean, 0.5, "i:1"},
      {FieldType::Boolean, 0, "i:0"},
      {FieldType::Boolean, "1", "i:1"},
      {FieldType::Boolean, "true", "i:1"},
      {FieldType::Boolean, "TRUE", "i:0"},
      {FieldType::Boolean, Json::array(), "i:0"},
      {FieldType::Boolean, nullptr, "null"},
      {FieldType::Date, "2025-01-31", "t:2025-01-30T17:00:00.000Z"},
      {FieldType::Date, 0, "t:1970-01-01T00:00:00.000Z"},
      {FieldType::Date, "soon", "null"},
      {FieldType::Date, 1.5, "null"},
      {FieldType::Json, nullptr, "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repr(mirel::json_to_column_value(c.type, c.value)), c.expected)
        << mirel::field_type_name(c.type) << " " << c.value.dump();
  // JSON and ARRAY fields are stored in pieces, so no single column value exists for them. Null is
  // the one value accepted for them here; anything else is a caller that skipped the piecewise
  // path.
  EXPECT_THROW(mirel::json_to_column_value(FieldType::Json, 1), mirel::FatalError);
  EXPECT_THROW(mirel::json_to_column_value(FieldType::Array, "x"), mirel::FatalError);
  EXPECT_EQ(mirel::json_value_to_string("abc"), "abc");
  EXPECT_EQ(mirel::json_value_to_string(12), "12");
  // Null becomes the word null here, unlike in a TEXT column, where it stays an SQL NULL.
  EXPECT_EQ(mirel::json_value_to_string(nullptr), "null");
}

TEST(Conversions, ColumnValueToJson) {
  struct Case {
    FieldType type;
    SqlValue value;
    std::string dump;
  };
  const std::vector<Case> cases = {
      {FieldType::Text, std::monostate{}, "null"},
      {FieldType::Real, std::int64_t{5}, "5.0"},
      {FieldType::Boolean, std::int64_t{1}, "true"},
      {FieldType::Boolean, std::int64_t{0}, "false"},
      {FieldType::Integer, std::int64_t{-3}, "-3"},
      {FieldType::Text, std::int64_t{7}, "7"},
      {FieldType::Real, 5.0, "5"},
      {FieldType::Boolean, 1.0, "1"},
      {FieldType::Real, 0.1, "0.1"},
      {FieldType::Real, 1e16, "1e+16"},
      {FieldType::Real, 9e15, "9e+15"},
      {FieldType::Real, 8999999999999999.0, "8999999999999999"},
      {FieldType::Real, std::nan(""), "null"},
      {FieldType::Real, -std::numeric_limits<double>::infinity(), "null"},
      {FieldType::Date, std::string("2025-01-31T02:15:00.000Z"), "\"2025-01-31T02:15:00.000Z\""},
      {FieldType::Text, std::string("a\xFF" "b\xE2\x82"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
      {FieldType::Text, mirel::Blob{"xy"}, "null"},
  };
  // The dumped text is compared because two Json numbers are equal across types: 5 and 5.0 would
  // pass as the same value, and telling them apart is the purpose of this table.
  for (const auto& c : cases)
    EXPECT_EQ(mirel::column_value_to_json(c.type, c.value).dump(), c.dump) << repr(c.value);
}

// ---- side storage ----

TEST_F(RecordStore, SideStorageRoundTrips) {
  // One value is followed through all places it may be stored in: the count column, the side
  // table, the leaves in "Attrs" and the key columns of a cols field. Last comes the value as read
  // back.
  struct Case {
    const char* field;
    Json value;
    // The sign tells whether leaves have to be read as well. A value held completely in columns or
    // side rows has its number of elements, so three plain list elements give 3. With leaves it is
    // minus that number minus one: two elements give -3, none give -1. The extra one keeps "no
    // elements, but leaves" apart from an empty value, which is 0.
    Json n;            // the "{}_n" column
    Json side;         // side-table rows after "_id": [_pos, columns...]
    // As the cases show, the kinds are 0 null, 1 boolean, 2 number, 3 text, 4 empty object and 5
    // empty array. Objects and arrays with content have no leaf of their own; the paths of their
    // members imply them.
    Json leaves;       // [path, kind, value] in the order written
    // Null here means the field has no key columns and the check is skipped. A cols field without
    // any key set is written as a list of three nulls instead.
    Json cols;         // "cols" key columns
    std::string back;  // the value read back (its JSON text); empty: the value's own text
  };
  const auto J = [](const char* text) { return Json::parse(text); };
  // In a path, a dot, an opening bracket and a backslash inside a member name are escaped by a
  // backslash, and an empty name is written \e, so "a.b" cannot be mistaken for b inside a. In
  // lists, nulls and booleans go to leaves, since SQLite has no boolean to give back. In cols, an
  // explicit null is a leaf too, which tells it from a missing key; keys held in columns read back
  // in schema order, not in the order given.
  const std::vector<Case> cases = {
      {"images", nullptr, nullptr, J("[]"), J("[]"), nullptr, ""},
      {"images", J(R"([1, "a", 2.5])"), 3, J(R"([[0, 1], [1, "a"], [2, 2.5]])"), J("[]"), nullptr, ""},
      {"images", J(R"([1, {"x": true}])"), -3, J("[[0, 1], [1, null]]"), J(R"([["[1].x", 1, 1]])"), nullptr, ""},
      {"images", J("[null, false]"), -3, J("[[0, null], [1, null]]"), J(R"([["[0]", 0, null], ["[1]", 1, 0]])"),
       nullptr, ""},
      {"images", J("[]"), 0, J("[]"), J("[]"), nullptr, ""},
      {"images", "abc", -1, J("[]"), J(R"([["", 3, "abc"]])"), nullptr, ""},
      {"images", J("[2.0, 18446744073709551615]"), 2, J("[[0, 2.0], [1, 1.8446744073709552e19]]"), J("[]"), nullptr,
       "[2.0,1.8446744073709552e+19]"},
      {"tags", J(R"(["x", [1], {}])"), -4, J(R"([[0, "x"], [1, null], [2, null]])"),
       J(R"([["[1][0]", 2, 1], ["[2]", 4, null]])"), nullptr, ""},
      {"address", J(R"({"gmap": "g", "detail": "d"})"), 0, J("[]"), J("[]"), J(R"(["d", null, "g"])"),
       R"({"detail":"d","gmap":"g"})"},
      {"address", J(R"({"detail": "d", "extra": 1, "gmap": null})"), -1, J("[]"),
       J(R"([["extra", 2, 1], ["gmap", 0, null]])"), J(R"(["d", null, null])"), ""},
      {"address", J("[1]"), -1, J("[]"), J(R"([["[0]", 2, 1]])"), J("[null, null, null]"), ""},
      {"address", J("{}"), 0, J("[]"), J("[]"), J("[null, null, null]"), ""},
      {"lines", J(R"([{"productId": "p", "quantity": 5, "done": true, "count": 2}])"), 1,
       J(R"([[0, "p", 5.0, 1, 2]])"), J("[]"), nullptr, R"([{"productId":"p","quantity":5,"done":true,"count":2}])"},
      // members of the wrong kind and undeclared members are kept, as leaves
      {"lines", J(R"([{"quantity": "5", "note": "x", "count": 1.5, "done": 1}, 7])"), -3,
       J("[[0, null, null, null, null], [1, null, null, null, null]]"),
       J(R"([["[0].quantity", 3, "5"], ["[0].note", 3, "x"], ["[0].count", 2, 1.5], ["[0].done", 2, 1], ["[1]", 2, 7]])"),
       nullptr, ""},
      {"meta", J("{}"), -1, J("[]"), J(R"([["", 4, null]])"), nullptr, ""},
      {"meta", J("[]"), -1, J("[]"), J(R"([["", 5, null]])"), nullptr, ""},
      {"meta", J(R"({"a.b": 1, "": 2, "c": [true, {"d": null}]})"), -1, J("[]"),
       J(R"([["a\\.b", 2, 1], ["\\e", 2, 2], ["c[0]", 1, 1], ["c[1].d", 0, null]])"), nullptr, ""},
      {"meta", J(R"({"x[1]": {"a\\b": "]", "y.": [[]]}, "i": -5, "f": 2.0})"), -1, J("[]"),
       J(R"([["x\\[1].a\\\\b", 3, "]"], ["x\\[1].y\\.[0]", 5, null], ["i", 2, -5], ["f", 2, 2.0]])"), nullptr, ""},
      {"meta", 12, -1, J("[]"), J(R"([["", 2, 12]])"), nullptr, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "row" + std::to_string(n++);
    const mirel::Field& f = *items().find_field(c.field);
    // Only this one field is given, so the rest of the row is filled by defaults. "extra" then
    // writes a leaf of its own, which is why the leaves are selected by field below.
    const Json inserted = insert({{"itemId", id}, {c.field, c.value}});
    const std::string what = std::string(c.field) + " " + c.value.dump();

    std::string columns;
    for (const auto& col : f.columns) columns += (columns.empty() ? "" : ", ") + mirel::quote_identifier(col.name);
    Json main = query("SELECT " + columns + " FROM \"Items\" WHERE \"itemId\" = ?", {id});
    ASSERT_EQ(main.size(), 1u) << what;
    EXPECT_EQ(main[0][0].dump(), c.n.dump()) << what;
    if (!c.cols.is_null()) {
      Json keys = main[0];
      // The count column is the first of the field's columns and was compared on its own; what
      // remains are the key columns.
      keys.erase(0);
      EXPECT_EQ(keys.dump(), c.cols.dump()) << what;
    }
    if (f.has_side_table()) {
      std::string side_columns = "\"_pos\"";
      // A list keeps its elements in the one column "value"; a rows field has a column for each
      // declared key, taken in schema order as in the expected rows.
      if (f.storage() == mirel::StoreAs::List)
        side_columns += ", \"value\"";
      else
        for (const auto& k : f.keys) side_columns += ", " + mirel::quote_identifier(k.name);
      EXPECT_EQ(query("SELECT " + side_columns + " FROM " + mirel::quote_identifier(f.side_table) +
                          " WHERE \"_id\" = ? ORDER BY \"_pos\"",
                      {id})
                    .dump(),
                c.side.dump())
          << what;
    }
    // The row id gives the order in which the leaves were written. That order matters, because the
    // members of an object read back in it.
    EXPECT_EQ(query("SELECT \"path\", \"kind\", \"value\" FROM \"Attrs\" WHERE \"tbl\" = 'Items' AND \"id\" = ? AND "
                    "\"col\" = ? ORDER BY rowid",
                    {id, std::string(c.field)})
                  .dump(),
              c.leaves.dump())
        << what;
    // Comparing the text and not the Json makes the order of members and the form of numbers count
    // as well.
    EXPECT_EQ(read(id)[c.field].dump(), c.back.empty() ? c.value.dump() : c.back) << what;
    // What the insert gives is the row as it reads back.
    EXPECT_EQ(inserted.dump(), read(id).dump()) << what;
  }
}

// A field's old pieces must go completely when it gets a new value, wherever they lie. Here the
// list loses an element that had a leaf and "meta" becomes null, so two side rows and three leaves
// have to disappear and one side row appears.
TEST_F(RecordStore, RewritingAFieldReplacesAllItsPieces) {
  insert({{"itemId", "A"}, {"images", {1, {{"x", 1}}}}, {"meta", {{"a", {1, 2}}}}});
  ASSERT_EQ(mirel::update_rows(conn_, items(), {{"images", {"z"}}, {"meta", nullptr}}, {StoreFilter::Eq("itemId", "A")}),
            1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Attrs\" WHERE \"id\" = 'A' AND \"col\" IN ('images', 'meta')").dump(),
            "[[0]]");
  EXPECT_EQ(query("SELECT \"_pos\", \"value\" FROM \"Items_images\" WHERE \"_id\" = 'A'").dump(), R"([[0,"z"]])");
  Json row = read("A");
  EXPECT_EQ(row["images"].dump(), R"(["z"])");
  EXPECT_TRUE(row["meta"].is_null());

  // The same rule through the function that writes a single JSON field by the row's key.
  ASSERT_TRUE(mirel::update_json_field(conn_, items(), "A", *items().find_field("address"), {{"detail", "d"}}));
  EXPECT_EQ(read("A")["address"].dump(), R"({"detail":"d"})");
  EXPECT_EQ(read("A")["updatedAt"], "2023-11-14T22:13:20.000Z");
}

// An update changes a value's leaves in place: only the leaves that differ
// are written, and the rows left are exactly those of a rewrite (same paths,
// kinds, values and main-table columns), reading back the new value with its
// members in order. `writes` counts the rows one update changes besides the
// main row (side-table rows and leaves).
TEST_F(RecordStore, UpdatingAValueLeavesTheRowsOfARewrite) {
  struct Case {
    const char* field;
    const char* before;
    const char* after;
    // This number pins the amount of work, not just the result: writing everything anew would give
    // the same rows but a higher count. A changed leaf counts once, a leaf taken out and put back
    // counts twice.
    std::int64_t writes;
  };
  // `many` and `changed` have the same 40 members, named from k39 down to k0, so an order by name
  // would be noticed; their values differ by 100. `longer` is the list from 0 to 44: growing [0,
  // 1, 2] to it adds 42 leaves.
  std::string many = "{", changed = "{", longer = "[0";
  for (int i = 0; i < 40; ++i) {
    many += (i ? ", \"k" : "\"k") + std::to_string(39 - i) + "\": " + std::to_string(i);
    changed += (i ? ", \"k" : "\"k") + std::to_string(39 - i) + "\": " + std::to_string(i + 100);
  }
  many += "}";
  changed += "}";
  for (int i = 1; i < 45; ++i) longer += ", " + std::to_string(i);
  longer += "]";
  // Leaves are read in the order written, which decides what can stay. Adding "y" inside "o" costs
  // one write, since "o" already has its place. Putting "n" in front of "a" costs three: "a" goes
  // out, then "n" and "a" go in. Turning a = {x, y} into 5 before "b" costs five: three leaves
  // out, two in. Side rows are replaced as a whole, so images with one changed leaf cost 2 + 2 + 1
  // = 5, while a key column of "address" lies in the main row and costs nothing extra.
  const std::vector<Case> cases = {
      {"meta", R"({"a": 1, "b": [true, "x"]})", R"({"a": 1, "b": [true, "x"]})", 0},
      // Many leaves at once, in statements of several rows.
      {"meta", "null", many.c_str(), 40},
      {"meta", many.c_str(), changed.c_str(), 40},
      {"meta", "[0, 1, 2]", longer.c_str(), 42},
      {"meta", R"({"a": 1})", R"({"a": 1, "b": 2})", 1},
      {"meta", R"({"o": {"x": 1}, "z": 2})", R"({"o": {"x": 1, "y": 3}, "z": 2})", 1},
      // A member in front would read back last if the others stayed.
      {"meta", R"({"a": 1})", R"({"n": 0, "a": 1})", 3},
      {"meta", R"({"a": 1, "b": 2, "c": 3})", R"({"a": 1, "c": 3})", 1},
      {"meta", R"({"a": 1, "b": "x"})", R"({"a": 1, "b": "y"})", 1},
      {"meta", R"({"a": 1, "b": "x"})", R"({"a": 1, "b": false})", 1},
      {"meta", R"({"a": 1, "b": 2})", R"({"a": 1, "b": 2.5})", 1},
      {"meta", R"({"l": [1, 2, 3, 4]})", R"({"l": [1, 2]})", 2},
      {"meta", R"({"l": [1]})", R"({"l": [1, 2, 3]})", 2},
      {"meta", R"({"l": [1, 2]})", R"({"l": []})", 3},
      {"meta", R"({"a": {"x": 1, "y": 2}, "b": 1})", R"({"a": 5, "b": 1})", 5},
      {"meta", R"({"b": 1, "a": {"x": 1}})", R"({"b": 1, "a": 5})", 2},
      {"meta", R"({"a": 5, "b": 1})", R"({"a": {"x": 1}, "b": 1})", 4},
      {"meta", R"({"o": {"a": [], "b": 1}})", R"({"o": {"a": [1], "b": 1}})", 4},
      {"meta", "12", R"({"x": 1})", 2},
      {"meta", "{}", R"({"a": 1})", 2},
      {"meta", R"({"a": 1})", "{}", 2},
      {"meta", "{}", "{}", 0},
      {"meta", R"({"a": 1})", "null", 1},
      {"meta", "null", R"({"a": 1})", 1},
      {"meta", R"({"a.b": 1, "": 2})", R"({"a.b": 1, "": 3})", 1},
      // The last order of a customer: a longer order replaced by a shorter one.
      {"meta",
       R"({"orderId": "o1", "time": "t1", "products": [{"productId": "p1", "priceReal": 5, "productName": "A",
          "properties": []}, {"productId": "p2", "priceReal": 6, "productName": "B", "properties": []}]})",
       R"({"orderId": "o2", "time": "t2", "products": [{"productId": "p3", "priceReal": 5, "productName": "C",
          "properties": [{"name": "size"}]}]})",
       10},
      // Side-table rows are written again; the leaves beside them change in place.
      {"images", R"([1, {"x": true}])", R"([1, {"x": false}])", 5},
      {"images", R"(["a"])", longer.c_str(), 46},
      {"images", R"([1, {"x": true}])", R"(["a"])", 4},
      {"lines", R"([{"productId": "p", "note": "x"}])", R"([{"productId": "q", "note": "x"}])", 2},
      {"address", R"({"detail": "d", "extra": 1})", R"({"detail": "e", "extra": 2})", 1},
  };
  // A multiset leaves the physical order out: leaves changed in place may lie in another order
  // than those of a new insert. It still notices a leaf that is there twice. The order that
  // matters is checked by reading the value back.
  auto leaves_of = [&](const std::string& id, const char* field) {
    std::multiset<std::string> rows;
    for (const Json& row : query("SELECT \"path\", \"kind\", \"value\" FROM \"Attrs\" WHERE \"tbl\" = 'Items' AND "
                                 "\"id\" = ? AND \"col\" = ?",
                                 {id, std::string(field)}))
      rows.insert(row.dump());
    return rows;
  };
  // Gathers the field's columns in the main table and its side rows into one text. The "_id" is
  // removed from the side rows, because the rows compared have different keys.
  auto columns_of = [&](const std::string& id, const mirel::Field& f) {
    std::string columns;
    for (const auto& col : f.columns) columns += (columns.empty() ? "" : ", ") + mirel::quote_identifier(col.name);
    Json out = query("SELECT " + columns + " FROM \"Items\" WHERE \"itemId\" = ?", {id});
    if (f.has_side_table()) {
      Json side = query("SELECT * FROM " + mirel::quote_identifier(f.side_table) + " WHERE \"_id\" = ? ORDER BY \"_pos\"",
                        {id});
      for (Json& row : side) row.erase(0);  // without its "_id"
      out.push_back(std::move(side));
    }
    return out.dump();
  };
  // SQLite counts each row inserted, updated or deleted on this connection since it was opened, so
  // the difference of two readings is the cost of what ran in between. No other write may be
  // placed between them.
  auto changes = [&] { return sqlite3_total_changes64(conn_.raw()); };
  int n = 0;
  for (const Case& c : cases) {
    const Json before = Json::parse(c.before), after = Json::parse(c.after);
    const std::string what = std::string(c.field) + " " + c.before + " -> " + c.after;
    const mirel::Field& f = *items().find_field(c.field);
    const std::string tag = std::to_string(n++);
    // One row updated alone, one through update_json_field, one with a row
    // that already holds the new value, and the rewrite.
    const std::string single = "s" + tag, direct = "d" + tag, paired = "p" + tag, twin = "t" + tag,
                      fresh = "f" + tag;
    for (const std::string& id : {single, direct, paired}) insert({{"itemId", id}, {c.field, before}});
    for (const std::string& id : {twin, fresh}) insert({{"itemId", id}, {c.field, after}});

    std::int64_t start = changes();
    ASSERT_EQ(mirel::update_rows(conn_, items(), {{c.field, after}}, {StoreFilter::Eq("itemId", single)}), 1) << what;
    // One is taken off for the main row, which is written even when the value is the same, as in
    // the cases with 0.
    EXPECT_EQ(changes() - start - 1, c.writes) << what;
    start = changes();
    ASSERT_TRUE(mirel::update_json_field(conn_, items(), direct, f, after)) << what;
    EXPECT_EQ(changes() - start - 1, c.writes) << what;
    // The two rows start from different values, one of them from the new value itself. The
    // differences therefore have to be found for each row; applying those of the first to both
    // would spoil the second.
    ASSERT_EQ(mirel::update_rows(conn_, items(), {{c.field, after}}, {StoreFilter::In("itemId", {paired, twin})}), 2)
        << what;

    // The inserted row serves as the model for the other four, so it is first checked against the
    // wanted value itself.
    EXPECT_EQ(read(fresh)[c.field].dump(), after.dump()) << what;
    for (const std::string& id : {single, direct, paired, twin}) {
      EXPECT_EQ(leaves_of(id, c.field), leaves_of(fresh, c.field)) << what << " " << id;
      EXPECT_EQ(columns_of(id, f), columns_of(fresh, f)) << what << " " << id;
      EXPECT_EQ(read(id)[c.field].dump(), after.dump()) << what << " " << id;
    }
  }
}

// ---- reading ----

TEST_F(RecordStore, SelectColumnsOrderAndPages) {
  // The prices are 0, 1.5, null, 4.5 and 6. The null in the middle shows where ordering puts it,
  // and the tag holds the row's number.
  for (int i = 0; i < 5; ++i)
    insert({{"itemId", "i" + std::to_string(i)}, {"price", i == 2 ? Json() : Json(i * 1.5)}, {"tags", {i}}});
  StoreQuery only_tags;
  only_tags.columns = std::vector<mirel::FieldName>{"tags"};
  only_tags.order = {{"itemId", true}};
  auto rows = mirel::select_rows(conn_, items(), std::move(only_tags));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0].dump(), R"({"tags":[4]})");  // the key was read for side loading, then dropped

  StoreQuery paged;
  // A column named twice is read once; the expected rows below have "price" a single time.
  paged.columns = std::vector<mirel::FieldName>{"itemId", "price", "price"};
  paged.order = {{"price", true}};
  paged.limit = 2;
  paged.offset = 1;
  rows = mirel::select_rows(conn_, items(), std::move(paged));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);  // nulls first when descending: i2, then i4 (6), i3 (4.5), ...
  EXPECT_EQ((*rows)[0].dump(), R"({"itemId":"i4","price":6})");
  EXPECT_EQ((*rows)[1].dump(), R"({"itemId":"i3","price":4.5})");

  StoreQuery offset_alone;
  offset_alone.offset = 3;
  rows = mirel::select_rows(conn_, items(), std::move(offset_alone));
  ASSERT_TRUE(rows);
  // An offset without a limit has no effect: all five rows come back, not two.
  EXPECT_EQ(rows->size(), 5u);

  StoreQuery ascending;
  ascending.columns = std::vector<mirel::FieldName>{"itemId"};
  ascending.order = {{"price", false}, {"itemId", false}};
  rows = mirel::select_rows(conn_, items(), std::move(ascending));
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->back()["itemId"], "i2");  // nulls last when ascending

  auto first = mirel::select_first_row(conn_, items(), {StoreFilter::Eq("itemId", "nobody")});
  ASSERT_TRUE(first);
  // Finding no row is a success with an empty optional. An error is reserved for a statement that
  // fails.
  EXPECT_FALSE(first->has_value());
}

// A page read keys first is the page select_rows reads when the order ends
// in the row id: the same rows, members and pieces, in the same order. A
// term with nulls lowest puts nulls first ascending and last descending.
TEST_F(RecordStore, PagesReadTheirKeysFirst) {
  // Prices repeat and two are null, so the order among equals depends on the second term. Keys run
  // from p7 down to p0 while row ids rise, which makes an order by row id differ visibly from one
  // by key.
  const Json prices[] = {3, nullptr, 1, 3, nullptr, 2, 3, 1};
  for (int i = 0; i < 8; ++i)
    insert({{"itemId", "p" + std::to_string(7 - i)},
            {"shopId", i % 3 ? "s" : "t"},
            {"price", prices[i]},
            {"tags", {i}},
            {"lines", {{{"productId", "x"}, {"quantity", i}}}},
            {"address", {{"detail", "d" + std::to_string(i)}}},
            {"meta", {{"i", i}}}});
  using mirel::FieldName;
  using mirel::StoreOrder;
  struct Case {
    std::vector<StoreOrder> order;
    std::optional<std::int64_t> limit, offset;
    std::vector<StoreFilter> filters;
    std::optional<std::vector<FieldName>> columns;
  };
  // The cases also cover the edges: a limit beyond the last row, an offset of 6 that leaves two
  // rows of the four asked for, neither limit nor offset, and an offset of 9 behind all eight
  // rows. That last case is the one whose order does not end in a key, where equal prices could
  // otherwise come in a different order. Some leave the key out of the columns, although it is
  // needed to load the pieces.
  const Case cases[] = {
      {{{"price", true}, mirel::row_id_order(false)}, 3, 2, {}, std::nullopt},
      {{{"price", false}, mirel::row_id_order(true)}, 20, 0, {}, std::vector<FieldName>{"tags", "price"}},
      {{{.field = "price", .nulls_lowest = true}, mirel::row_id_order(false)}, 5, 1, {StoreFilter::Eq("shopId", "s")},
       std::vector<FieldName>{"itemId", "lines", "address"}},
      {{{.field = "price", .desc = true, .nulls_lowest = true}, {"itemId", false}}, 4, 6, {}, std::nullopt},
      {{mirel::row_id_order(true)}, std::nullopt, std::nullopt, {}, std::vector<FieldName>{"meta"}},
      {{{"price", true}}, 2, 9, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Naming an index may change how rows are found but not which rows come or in what order, so
    // the same expectation holds with and without it.
    for (const bool named_index : {false, true}) {
      const StoreQuery query{.limit = c.limit,
                             .offset = c.offset,
                             .filters = c.filters,
                             .order = c.order,
                             .columns = c.columns,
                             .index = named_index ? std::vector<FieldName>{"shopId", "price"} : std::vector<FieldName>{}};
      auto page = mirel::select_page(conn_, items(), query);
      auto rows = mirel::select_rows(conn_, items(), query);
      ASSERT_TRUE(page && rows);
      EXPECT_EQ(Json(*page), Json(*rows));
    }
  }
  // The named index is the one the page's keys are read on.
  mirel::test::TableStatements statements(conn_, "Items");
  ASSERT_TRUE(mirel::select_page(conn_, items(), StoreQuery{.limit = 2, .index = {"shopId", "price"}}));
  ASSERT_FALSE(statements.sql().empty());
  // The first statement fetches nothing but row ids, within the limit; whole rows are read
  // afterwards for just those ids.
  EXPECT_EQ(statements.sql().front(), "SELECT rowid FROM \"Items\" INDEXED BY \"Items_shopId_price\" LIMIT ?");
  auto ids_of = [&](std::vector<StoreOrder> order) {
    auto page = mirel::select_page(
        conn_, items(),
        StoreQuery{.limit = 10, .order = std::move(order), .columns = std::vector<FieldName>{"itemId"}});
    std::vector<std::string> ids;
    for (const Json& row : page.value()) ids.push_back(row["itemId"]);
    return ids;
  };
  using Ids = std::vector<std::string>;
  // Rows by insertion are p7=3, p6=null, p5=1, p4=3, p3=null, p2=2, p1=3, p0=1. Nulls first, then
  // 1, 2 and 3, each group by rising row id. With both terms reversed the list below is the exact
  // mirror.
  EXPECT_EQ(ids_of({{.field = "price", .nulls_lowest = true}, mirel::row_id_order(false)}),
            (Ids{"p6", "p3", "p5", "p0", "p2", "p7", "p4", "p1"}));
  EXPECT_EQ(ids_of({{.field = "price", .desc = true, .nulls_lowest = true}, mirel::row_id_order(true)}),
            (Ids{"p1", "p4", "p7", "p2", "p0", "p5", "p3", "p6"}));
  // Without nulls_lowest a descending price puts the nulls first, the opposite of the list above.
  EXPECT_EQ(ids_of({{"price", true}, mirel::row_id_order(true)}),
            (Ids{"p3", "p6", "p1", "p4", "p7", "p2", "p0", "p5"}));
}

// More than a thousand rows need several statements to load their pieces. Every piece carries the
// key or number of its row, so a piece attached to the wrong row at the border of two batches is
// noticed.
TEST_F(RecordStore, ManyRowsLoadTheirPiecesInBatches) {
  // One transaction around all inserts spares a commit for each row, which would make this test
  // slow.
  ASSERT_TRUE(conn_.exec("BEGIN"));
  for (int i = 0; i < 1201; ++i) {
    // Starting at 10000 gives every key five digits, and the loop below gets the row's number back
    // by subtracting it.
    const std::string id = "k" + std::to_string(10000 + i);
    ASSERT_TRUE(mirel::insert_row(conn_, items(),
                                  {{"itemId", id},
                                   {"tags", {id, i}},
                                   {"lines", {{{"productId", id}, {"quantity", i}}}},
                                   {"meta", {{"i", i}}}}));
  }
  ASSERT_TRUE(conn_.exec("COMMIT"));
  auto rows = mirel::select_rows(conn_, items(), StoreQuery{});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1201u);
  for (const Json& row : *rows) {
    const std::string id = row["itemId"];
    const int i = std::stoi(id.substr(1)) - 10000;
    ASSERT_EQ(row["tags"], Json({id, i})) << id;
    ASSERT_EQ(row["lines"].dump(), Json::array({{{"productId", id}, {"quantity", i}}}).dump()) << id;
    ASSERT_EQ(row["meta"], Json({{"i", i}})) << id;
  }
  // A page of more keys than one statement binds reads its rows in batches
  // and keeps the page's order.
  auto page = mirel::select_page(conn_, items(), StoreQuery{.limit = 1100, .offset = 50, .order = {mirel::row_id_order(true)}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 1100u);
  // Row 1200 is the last inserted and the first in descending order. The offset of 50 skips 1200
  // to 1151, so page entry k is row 1150 - k, down to 51 at the end. `rows` was read without an
  // order and is taken to be in row id order.
  for (std::size_t k = 0; k < page->size(); ++k) ASSERT_EQ((*page)[k], (*rows)[1150 - k]) << k;
}

// ---- writing ----

TEST_F(RecordStore, InsertFillsDefaultsAndReadsTheRowBack) {
  const std::string now = "2023-11-14T22:13:20.000Z";
  // The record mixes a member the schema lacks, texts and fractions that need converting, explicit
  // nulls over defaults, and no key.
  Json row = insert({{"shopId", "s"}, {"unknown", 1}, {"price", "5"}, {"active", nullptr}, {"extra", nullptr},
                     {"qty", 2.9}, {"time", "2025-01-31"}});
  ASSERT_TRUE(row.is_object());
  const std::string id = row["itemId"];
  // The key was made by the store: a UUID in its text form has 36 characters.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_FALSE(row.contains("unknown"));
  EXPECT_EQ(row["price"].dump(), "5");  // REAL 5.0 reads back as a whole number
  EXPECT_EQ(row["qty"], 2);
  EXPECT_TRUE(row["active"].is_null());  // an explicit null beats the default
  // The schema document says "notNull" for this field, but that member is not one the reader
  // knows, so it forbids nothing.
  EXPECT_TRUE(row["extra"].is_null());
  EXPECT_EQ(row["time"], "2025-01-30T17:00:00.000Z");
  EXPECT_EQ(row["createdAt"], now);
  EXPECT_EQ(row["updatedAt"], now);
  EXPECT_EQ(row["seenAt"], now);
  EXPECT_EQ(row["stamp"], now);  // "UUID" is not "uuid"
  EXPECT_EQ(row["tags"], Json::array());
  EXPECT_EQ(row["extra"], nullptr);
  EXPECT_EQ(row.dump(), read(id).dump());

  Json defaults = insert({{"itemId", "d"}, {"tags", {"t"}}, {"createdAt", "garbage"}});
  EXPECT_EQ(defaults["active"], true);
  EXPECT_EQ(defaults["extra"], Json::object());
  // A "createdAt" that was given counts as given even if it is no date: it becomes null and is not
  // replaced by the current time.
  EXPECT_TRUE(defaults["createdAt"].is_null());
  // The side row is looked up directly, to show that it carries the key of its record and not that
  // of the row inserted before.
  EXPECT_EQ(query("SELECT \"_id\" FROM \"Items_tags\" WHERE \"value\" = 't'").dump(), R"([["d"]])");
}

// An insert with a key that exists must be refused without harming the record that has it. The
// side rows and leaves use the same key, so pieces written for the refused row could otherwise
// replace or join those of the old one.
TEST_F(RecordStore, FailedInsertLeavesTheExistingRecordWhole) {
  insert({{"itemId", "A"}, {"tags", {"old"}}, {"lines", {{{"productId", "p"}}}}, {"meta", {{"v", 1}}}});
  const Json before = read("A");
  // The insert is tried once on its own and once inside a transaction opened by the caller, since
  // the store can undo its work differently in the two cases.
  for (bool in_transaction : {false, true}) {
    if (in_transaction) { ASSERT_TRUE(conn_.exec("BEGIN")); }
    auto again = mirel::insert_row(conn_, items(),
                                   {{"itemId", "A"}, {"tags", {"new", "er"}}, {"lines", Json::array()}, {"meta", 2}});
    ASSERT_FALSE(again);  // the key exists
    EXPECT_EQ(again.error().kind(), mirel::ApiError::Kind::Db);
    EXPECT_EQ(read("A"), before);
    // A refused insert neither leaves a transaction open nor ends the one of its caller.
    EXPECT_EQ(conn_.in_transaction(), in_transaction);
    if (in_transaction) { ASSERT_TRUE(conn_.exec("COMMIT")); }
  }
  EXPECT_EQ(read("A"), before);
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Items_tags\"").dump(), "[[1]]");
}

// Inside a transaction the store's writes add no savepoint of their own: a
// caller that goes on after a failed write wraps it, and then nothing of the
// write is left, however many statements it had run before the refusal.
TEST_F(RecordStore, FailedWriteInsideACallersSavepointLeavesNothingBehind) {
  // Row A has pieces in both side tables and in "Attrs", and its note "keep" is what the delete
  // trigger below looks for. RAISE(ABORT) undoes just the statement that fired it; anything
  // earlier statements wrote has to be undone by the savepoint.
  insert({{"itemId", "A"}, {"note", "keep"}, {"tags", {"a", "b"}}, {"lines", {{{"productId", "p"}}}},
          {"meta", {{"v", 1}}}});
  // Each main-table statement is refused after the pieces went.
  ASSERT_TRUE(conn_.exec(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON Items WHEN NEW.note = 'refuse' BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON Items WHEN NEW.note = 'refuse' BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON Items WHEN OLD.note = 'keep' BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  // Counting the rows of all four tables shows leftovers under any key, also under one made by the
  // store that the test does not know.
  auto stored = [&] {
    return query("SELECT (SELECT COUNT(*) FROM Items), (SELECT COUNT(*) FROM Items_tags), "
                 "(SELECT COUNT(*) FROM Items_lines), (SELECT COUNT(*) FROM Attrs)");
  };
  const Json stored_before = stored();
  const Json a_before = read("A");
  const Json pieces = {{"note", "refuse"}, {"tags", {"x", "y", "z"}}, {"lines", {{{"productId", "q"}}}},
                       {"meta", {{"w", 2}}}, {"extra", {{"e", {1, 2}}}}};
  // Update and delete return a number and the inserts a plain status. Dropping the number gives
  // all of them one type, so that they fit into one table.
  auto status_of = [](const auto& r) { return r ? mirel::Status{} : mirel::Status(std::unexpected(r.error())); };
  const std::pair<const char*, std::function<mirel::Status()>> writes[] = {
      {"insert, key made by the store", [&] { return mirel::insert_row_only(conn_, items(), pieces); }},
      {"insert, new key from the caller",
       [&] {
         Json record = pieces;
         record["itemId"] = "N";
         return mirel::insert_row_only(conn_, items(), record, {.new_key = true});
       }},
      {"update", [&] { return status_of(mirel::update_rows(conn_, items(), pieces, {StoreFilter::Eq("itemId", "A")})); }},
      {"delete", [&] { return status_of(mirel::delete_rows(conn_, items(), {StoreFilter::Eq("itemId", "A")})); }},
  };
  ASSERT_TRUE(conn_.exec("BEGIN"));
  for (const auto& [what, write] : writes) {
    // The savepoint is opened inside the transaction begun above and rolled back when the write
    // returns an error, which leaves the transaction itself usable for the next write.
    const mirel::Status result = mirel::with_savepoint(conn_, "caller", write);
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error().kind(), mirel::ApiError::Kind::Db) << what;
    EXPECT_TRUE(conn_.in_transaction()) << what;
    EXPECT_EQ(stored(), stored_before) << what;
    EXPECT_EQ(read("A"), a_before) << what;
  }
  ASSERT_TRUE(conn_.exec("COMMIT"));
  EXPECT_EQ(stored(), stored_before);
}

TEST_F(RecordStore, UpdateRules) {
  insert({{"itemId", "A"}, {"shopId", "s"}, {"tags", {"x"}}});
  insert({{"itemId", "B"}, {"shopId", "s"}, {"tags", {"x", "y"}}});
  insert({{"itemId", "C"}, {"shopId", "s"}, {"tags", {"y"}}});
  insert({{"itemId", "D"}, {"shopId", "t"}});
  // The clock moves by 60 seconds, from 22:13:20 to 22:14:20, so a touched "updatedAt" can be told
  // from one set at insertion.
  mirel::advance_test_clock(60000);
  const std::string later = "2023-11-14T22:14:20.000Z";

  // Key, createdAt and unknown members are ignored; updatedAt still moves.
  EXPECT_EQ(mirel::update_rows(conn_, items(), {{"itemId", "Z"}, {"createdAt", later}, {"nope", 1}},
                               {StoreFilter::Eq("shopId", "s")}),
            3);
  EXPECT_EQ(read("A")["updatedAt"], later);
  EXPECT_EQ(read("A")["createdAt"], "2023-11-14T22:13:20.000Z");
  // D belongs to another shop; its time shows that the condition limits the rows whose "updatedAt"
  // moves.
  EXPECT_EQ(read("D")["updatedAt"], "2023-11-14T22:13:20.000Z");

  // A JSON field where nothing matches: nothing written, 0.
  EXPECT_EQ(mirel::update_rows(conn_, items(), {{"tags", {"q"}}, {"note", "n"}}, {StoreFilter::Eq("shopId", "none")}),
            0);
  // No row matched, so no tag may have been written for any key.
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Items_tags\" WHERE \"value\" = 'q'").dump(), "[[0]]");
  // The same by a key that has no row: its pieces are written, then go again.
  EXPECT_EQ(mirel::update_rows(conn_, items(), {{"tags", {"q"}}, {"meta", {{"m", 1}}}}, {StoreFilter::Eq("itemId", "none")}),
            0);
  EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM \"Items_tags\" WHERE \"_id\" = 'none'), "
                  "(SELECT COUNT(*) FROM \"Attrs\" WHERE \"id\" = 'none')")
                .dump(),
            "[[0,0]]");

  // Conditions that read the side table being rewritten: every matching row
  // gets its new pieces and its plain columns, however the rewrite changes
  // what the condition would now match.
  EXPECT_EQ(mirel::update_rows(conn_, items(), {{"tags", {"z"}}, {"note", "moved"}},
                               {StoreFilter::HasAny("tags", {"x"})}),
            2);
  // A and B had the tag "x" and no longer have it after the rewrite. If the condition were read
  // again after the tags changed, the note would reach neither of them.
  for (const char* id : {"A", "B"}) {
    EXPECT_EQ(read(id)["tags"], Json({"z"})) << id;
    EXPECT_EQ(read(id)["note"], "moved") << id;
  }
  EXPECT_EQ(read("C")["tags"], Json({"y"}));
  EXPECT_TRUE(read("C")["note"].is_null());

  // updatedAt given: stored as given.
  EXPECT_EQ(mirel::update_rows(conn_, items(), {{"updatedAt", "2020-01-01T00:00:00Z"}}, {StoreFilter::Eq("itemId", "C")}),
            1);
  EXPECT_EQ(read("C")["updatedAt"], "2020-01-01T00:00:00.000Z");
  // No field at all on a model without updatedAt: nothing runs.
  EXPECT_EQ(mirel::update_rows(conn_, counters(), {{"nope", 1}}, {}), 0);
}

// Deleting has to take the pieces along, as they lie in tables of their own. The undeclared
// members "n" and "more" make sure that a rows field and a cols field leave something in "Attrs"
// too.
TEST_F(RecordStore, DeleteTakesTheSidePiecesWithTheRows) {
  insert({{"itemId", "A"}, {"tags", {"x"}}, {"lines", {{{"productId", "p"}, {"n", 1}}}}, {"meta", {{"a", 1}}},
          {"address", {{"detail", "d"}, {"more", 1}}}});
  insert({{"itemId", "B"}, {"tags", {"x", "y"}}});
  insert({{"itemId", "C"}, {"tags", {"y"}}});
  // The condition reads the side table that the delete empties first.
  EXPECT_EQ(mirel::delete_rows(conn_, items(), {StoreFilter::HasAny("tags", {"x"})}), 2);
  EXPECT_EQ(ids({}), std::set<std::string>{"C"});
  EXPECT_EQ(query("SELECT \"_id\" FROM \"Items_tags\"").dump(), R"([["C"]])");
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Items_lines\"").dump(), "[[0]]");
  EXPECT_EQ(query("SELECT DISTINCT \"id\" FROM \"Attrs\"").dump(), R"([["C"]])");  // C's empty extra {}
  // A condition that matches nothing is a success that reports 0 rows.
  EXPECT_EQ(mirel::delete_rows(conn_, items(), {StoreFilter::Eq("itemId", "nobody")}), 0);
  // No condition at all deletes every row; here just C is left, with the leaf of its default
  // "extra".
  EXPECT_EQ(mirel::delete_rows(conn_, items(), {}), 1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Attrs\"").dump(), "[[0]]");

  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "c"}}));
  // "Counters" has no JSON field, so this covers a delete without any pieces.
  EXPECT_EQ(mirel::delete_rows(conn_, counters(), {}), 1);
}

// Columns are changed and summed by the database itself. A starts with amount 2.5 and hits 1, B
// with no amount and hits 2.
TEST_F(RecordStore, IncrementCountAndSum) {
  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "a"}, {"shopId", "s"}, {"amount", 2.5}, {"hits", 1}}));
  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "b"}, {"shopId", "s"}, {"hits", 2}}));
  mirel::advance_test_clock(1000);
  EXPECT_EQ(mirel::increment_columns(conn_, counters(), {{"amount", -1}, {"hits", 0}}, {StoreFilter::Eq("shopId", "s")}),
            2);
  auto b = mirel::select_row_by_pk(conn_, counters(), "b");
  ASSERT_TRUE(b && *b);
  // A missing amount counts as 0; plain SQL addition would leave NULL.
  EXPECT_EQ((**b)["amount"], -1);  // NULL + amount
  EXPECT_EQ((**b)["updatedAt"], "2023-11-14T22:13:21.000Z");
  // A column that does not exist is refused by an error in the result, not by an exception;
  // sum_column below does the same.
  EXPECT_FALSE(mirel::increment_columns(conn_, counters(), {{"nope", 1}}, {}));

  EXPECT_EQ(mirel::count_rows_where(conn_, counters(), {}), 2);
  EXPECT_EQ(mirel::count_rows_where(conn_, counters(), {StoreFilter::Gt("amount", 0)}), 1);
  EXPECT_EQ(mirel::sum_column(conn_, counters(), "hits", {}), 3.0);
  // After the increment A has 1.5 and B has -1, which makes 0.5.
  EXPECT_EQ(mirel::sum_column(conn_, counters(), "amount", {}), 0.5);
  // The sum over no rows is 0, where SQL's own SUM would give NULL.
  EXPECT_EQ(mirel::sum_column(conn_, counters(), "amount", {StoreFilter::Eq("shopId", "none")}), 0.0);
  EXPECT_FALSE(mirel::sum_column(conn_, counters(), "nope", {}));
}

// Quantities add in the statement on their decimals: 9.7 with 0.1 and then
// 0.2 is 10 (as SQL's + adds, 9.999999999999998), a missing one counts as 0.
TEST_F(RecordStore, QuantityColumnsAddOnTheirDecimals) {
  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "a"}, {"shopId", "s"}, {"amount", 9.7}}));
  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "b"}, {"shopId", "s"}}));
  for (double part : {0.1, 0.2})
    EXPECT_EQ(mirel::add_to_quantity_columns(conn_, counters(), {{"amount", part}}, {StoreFilter::Eq("shopId", "s")}),
              2);
  // B started without an amount and got 0.1 and 0.2. It must read 0.3; adding the doubles directly
  // gives 0.30000000000000004.
  EXPECT_EQ(query("SELECT amount FROM Counters ORDER BY counterId").dump(), "[[10.0],[0.3]]");
  EXPECT_FALSE(mirel::add_to_quantity_columns(conn_, counters(), {{"amount", 1e308}, {"nope", 1}}, {}));
}

// No write stores a number that is not finite, wherever it stands in the
// value, nor an increment that overflows (SQLite would store Inf): each is
// refused with "validate" before anything is written, and the refusal stays
// on the connection, so that the unit of work does not commit even when the
// error was caught (as the event bus catches a listener's).
TEST_F(RecordStore, NonFiniteNumbersAreNeverWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  insert({{"itemId", "A"}, {"price", 1}, {"lines", {{{"productId", "p"}, {"quantity", 2}}}}, {"meta", {{"v", 1}}}});
  // 1e308 lies close to the largest double, about 1.797e308. Adding it once more overflows, adding
  // 7e307 does not, and both are tried below.
  ASSERT_TRUE(mirel::insert_row(conn_, counters(), {{"counterId", "c"}, {"amount", 1e308}, {"hits", 1}}));
  // Collects the plain values of both tables and the numbers of side rows and leaves, so a change
  // to any column that the writes below aim at is noticed.
  auto stored = [&] {
    return query(
        "SELECT (SELECT json_group_array(json_array(itemId, price, qty)) FROM Items), "
        "(SELECT COUNT(*) FROM Items_lines), (SELECT COUNT(*) FROM Attrs), "
        "(SELECT json_group_array(json_array(amount, hits)) FROM Counters)");
  };
  const Json before = stored();
  auto status_of = [](const auto& r) { return r ? mirel::Status{} : mirel::Status(std::unexpected(r.error())); };
  // "hits" is a sound increment given together with the bad one. It must not be applied either.
  auto increment = [&](double amount) {
    return status_of(mirel::increment_columns(conn_, counters(), {{"hits", 1}, {"amount", amount}}, {}));
  };
  auto update_a = [&](Json changes) {
    return status_of(mirel::update_rows(conn_, items(), changes, {StoreFilter::Eq("itemId", "A")}));
  };
  // The bad number stands in a different place each time: a column, a text that a REAL column
  // reads as infinity, deep inside a JSON value, a key of a row, or the result of an addition. NaN
  // for an INTEGER is refused as well, although the bare conversion tested above would turn it
  // into 0.
  const std::pair<const char*, std::function<mirel::Status()>> writes[] = {
      {"insert, a REAL infinity",
       [&] {
         return mirel::insert_row_only(conn_, items(), {{"price", inf}});
       }},
      {"insert, a text a REAL reads as one",
       [&] {
         return mirel::insert_row_only(conn_, items(), {{"price", "-inf"}});
       }},
      {"insert, NaN for an INTEGER",
       [&] {
         return mirel::insert_row_only(conn_, items(), {{"qty", nan}});
       }},
      {"insert, deep in a JSON value",
       [&] {
         return mirel::insert_row_only(conn_, items(), {{"meta", {{"a", {1, {{"b", inf}}}}}}});
       }},
      {"insert, a key column of a rows field",
       [&] {
         return mirel::insert_row_only(conn_, items(), {{"lines", {{{"productId", "q"}, {"quantity", nan}}}}});
       }},
      {"update, a plain column",
       [&] {
         return update_a({{"price", -inf}, {"note", "n"}});
       }},
      {"update, a JSON field",
       [&] {
         return update_a({{"meta", {{"v", nan}}}});
       }},
      {"a JSON field rewritten alone",
       [&] { return mirel::update_json_field(conn_, items(), "A", *items().find_field("meta"), {{"v", {1, nan}}}); }},
      {"increment by an infinity", [&] { return increment(inf); }},
      {"increment by NaN", [&] { return increment(nan); }},
      {"increment that overflows", [&] { return increment(1e308); }},
  };
  for (const auto& [what, write] : writes) {
    auto open = mirel::Transaction::begin(conn_);
    ASSERT_TRUE(open);
    // The savepoint imitates a caller that catches the error and carries on: the failed write is
    // undone, but the transaction around it is still open.
    const mirel::Status result = mirel::with_savepoint(conn_, "caller", write);
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error().code(), "validate") << what;
    // The caller goes on, as a listener's caller does; the commit refuses.
    EXPECT_TRUE(update_a({{"note", "after"}})) << what;
    auto committed = open->commit();
    ASSERT_FALSE(committed) << what;
    EXPECT_EQ(committed.error().code(), "validate") << what;
    // A refused commit also ends the transaction, so the connection is ready for the next round of
    // the loop.
    EXPECT_FALSE(conn_.in_transaction()) << what;
    EXPECT_EQ(stored(), before) << what;
    // The note was written successfully after the refused write and is gone all the same: the
    // transaction is kept or dropped as a whole.
    EXPECT_TRUE(read("A")["note"].is_null()) << what;
  }
  // A new unit of work starts clean; finite sums near the limit are taken.
  auto tx = mirel::Transaction::begin(conn_);
  ASSERT_TRUE(tx);
  // 1e308 + 7e307 = 1.7e308 is still below the limit and is accepted. That it commits shows that
  // the earlier refusals do not cling to the connection beyond their own transaction.
  EXPECT_TRUE(increment(7e307));
  EXPECT_TRUE(update_a({{"meta", {{"v", 1.5e308}}}}));
  EXPECT_TRUE(tx->commit());
  EXPECT_EQ(query("SELECT amount FROM Counters").dump(), "[[1.7e+308]]");
  EXPECT_EQ(read("A")["meta"], Json({{"v", 1.5e308}}));
}

// The database numbers these rows. Leaving the key out and giving it as null mean the same, so the
// two inserts get 1 and 2, and the returned rows already show the numbers.
TEST_F(RecordStore, AutoIncrementKey) {
  const Model& logs = test_models()[2];
  EXPECT_NE(mirel::model_table_ddl(logs)[0].find("\"logId\" INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
  auto first = mirel::insert_row(conn_, logs, {{"text", "a"}});
  auto second = mirel::insert_row(conn_, logs, {{"logId", nullptr}, {"text", "b"}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->dump(), R"({"logId":1,"text":"a"})");
  EXPECT_EQ(second->dump(), R"({"logId":2,"text":"b"})");
}

// Fields of rows found by id are copied into other records under new names. The 1200 different ids
// need more than a small single lookup, and the odd records at the end cover the special inputs.
TEST_F(RecordStore, MapRowsByIds) {
  ASSERT_TRUE(conn_.exec("BEGIN"));
  for (int i = 0; i < 1200; ++i)
    insert({{"itemId", "p" + std::to_string(i)}, {"price", i}, {"tags", {i}}});
  ASSERT_TRUE(conn_.exec("COMMIT"));
  std::vector<Json> lines;
  for (int i = 0; i < 1200; ++i) lines.push_back({{"pId", "p" + std::to_string(i)}});
  // The id p7 occurs a second time, and this record already has a "productTags". The old value is
  // replaced at its place, while "productPrice" is added at the end, as the expected text below
  // shows.
  lines.push_back({{"pId", "p7"}, {"productTags", "old"}, {"x", 1}});
  // Three ways to have no row: an id nobody has, a null id, and no id member at all. None of them
  // is an error; the target members read as null.
  lines.push_back({{"pId", "missing"}});
  lines.push_back({{"pId", nullptr}});
  lines.push_back({{"other", 1}});
  ASSERT_TRUE(mirel::map_rows_by_ids(conn_, items(), lines, "pId", {{"tags", "productTags"}, {"price", "productPrice"}}));
  EXPECT_EQ(lines[5]["productTags"], Json({5}));
  EXPECT_EQ(lines[1199]["productPrice"], 1199);
  EXPECT_EQ(lines[1200].dump(), R"({"pId":"p7","productTags":[7],"x":1,"productPrice":7})");
  for (std::size_t i = 1201; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i]["productTags"].is_null()) << i;
    EXPECT_TRUE(lines[i]["productPrice"].is_null()) << i;
  }
}

// Open descriptors of the test database file.
int open_handles(const std::filesystem::path& file) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone between listing and reading its link. The overload with an error
    // code skips such an entry instead of throwing.
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    // The link holds the resolved path, so the caller has to pass a canonical one for the two to
    // be equal.
    if (!ec && target == file) ++n;
  }
  return n;
}

// A partial index on Attrs (a leaf index, the rentals' deposits) names a
// table and a field in its condition; SQLite prepares a statement again at
// every new binding of a value it compared with such a condition. The
// statements that read, rewrite and delete a record's leaves write the table
// and the field literally, so none is prepared again when it runs anew.
TEST_F(RecordStore, LeafStatementsAreNotPreparedAgainAtEveryRun) {
  ASSERT_TRUE(conn_.exec(R"(CREATE INDEX "Attrs_Items_meta_a" ON "Attrs" ("id", "value") )"
                         R"(WHERE "tbl" = 'Items' AND "col" = 'meta' AND "path" = 'a')"));
  // Visits every statement that is prepared on this connection, the store's cached ones included.
  // SQLite starts its list with a null pointer and ends it with one.
  const auto each_statement = [&](const std::function<void(sqlite3_stmt*)>& f) {
    for (sqlite3_stmt* st = sqlite3_next_stmt(conn_.raw(), nullptr); st; st = sqlite3_next_stmt(conn_.raw(), st)) f(st);
  };
  // Takes one record through insert, read, two updates and delete, so that each kind of leaf
  // statement runs. The first update changes "a" and drops "b"; the second drops "a" too, which
  // changes what the partial index holds.
  const auto one_record = [&](const std::string& id) {
    insert({{"itemId", id}, {"meta", {{"a", 1}, {"b", "x"}}}});
    EXPECT_EQ(read(id)["meta"], Json({{"a", 1}, {"b", "x"}}));
    for (const Json& meta : {Json{{"a", 2}}, Json{{"c", 3}}}) {  // a leaf kept, then none
      EXPECT_EQ(mirel::update_rows(conn_, items(), {{"meta", meta}}, {StoreFilter::Eq("itemId", id)}), 1);
      EXPECT_EQ(read(id)["meta"], meta);
    }
    EXPECT_EQ(mirel::delete_rows(conn_, items(), {StoreFilter::Eq("itemId", id)}), 1);
  };
  one_record("A");  // prepares the statements
  // The last argument sets the counter back to 0. What happened while the first record prepared
  // the statements is thereby left out, and only repeated runs are measured.
  each_statement([](sqlite3_stmt* st) { sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 1); });
  one_record("B");
  one_record("C");
  std::string again;
  each_statement([&](sqlite3_stmt* st) {
    // Here the counter is read without a reset. The SQL of each offending statement is collected,
    // so that a failure names it.
    if (sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0) > 0) again += std::string(sqlite3_sql(st)) + "\n";
  });
  EXPECT_EQ(again, "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM \"Attrs\"").dump(), "[[0]]");
}

// A statement that is still prepared keeps SQLite from letting go of the file. The store caches
// its statements, so closing the connection has to finalise them first.
TEST_F(RecordStore, StatementsDoNotOutliveTheConnection) {
  insert({{"itemId", "A"}, {"tags", {"x"}}});
  EXPECT_NE(sqlite3_next_stmt(conn_.raw(), nullptr), nullptr);  // the store's cached statements
  // Resolved while the file is known to exist, because the temporary directory may itself be
  // reached through a link.
  const auto file = std::filesystem::canonical(dir_ / "test.db");
  // This check gives the later one its meaning: it shows that the path is recognised while the
  // file is open, so that 0 really stands for a closed file.
  EXPECT_GE(open_handles(file), 1);
  conn_.close();
  // Closing finalised them, so the connection really closed its file.
  EXPECT_EQ(open_handles(file), 0);
  auto again = DbConn::open(dir_ / "test.db");
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->exec("PRAGMA key = \"x'" + std::string(64, 'a') + "'\""));
  // The row is read with its tags through a second connection, on which the statements have to be
  // prepared anew.
  auto row = mirel::select_row_by_pk(*again, items(), "A");
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((**row)["tags"], Json({"x"}));
}

}  // namespace
