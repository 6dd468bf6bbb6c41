// The report query kit: the clauses and bound values the writers append, the
// renderers, the runner's cell rule and parameter count, and the row-list
// operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bound_values.hpp"
#include "db_fixture.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/record_lookups.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

// The writers append to one clause list and one value list, and the two must stay in step: the "?"
// marks read from left to right take the values in the order they were added.
TEST(ReportWhere, WritersAppendClausesWithTheirValues) {
  WhereBuilder empty;
  // Without clauses there is no WHERE at all, while the joined form gives "1", a true condition
  // that can stand wherever an expression is required.
  EXPECT_EQ(render_where(empty.clauses), "");
  EXPECT_EQ(join_clauses_and(empty.clauses), "1");

  WhereBuilder w;
  where_eq_text(w, "\"shopId\"", "S");
  where_between(w, "t.\"time\"", "a", "b");
  // An empty list matches nothing. It becomes the false clause 0 and binds no value, so the values
  // after it keep their places.
  where_in_values(w, "\"type\"", {});
  where_in_ints(w, "\"kind\"", {1, -1});
  // Each writer returns the builder, which lets calls nest; the inner one runs first, so "x" and
  // its 2.5 come before "y" and its 4.
  where_eq_int(where_raw(w, "\"x\" > ?", {SqlValue{2.5}}), "\"y\"", 4);
  EXPECT_EQ(render_where(w.clauses),
            " WHERE (\"shopId\" = ?) AND (t.\"time\" >= ? AND t.\"time\" <= ?) AND (0) AND (\"kind\" IN (?,?))"
            " AND (\"x\" > ?) AND (\"y\" = ?)");
  // Seven marks, seven values. The prefix shows the bound type: t for text, i for integer, r for
  // real.
  EXPECT_EQ(bound_values_text(w.params),
            (std::vector<std::string>{"t:S", "t:a", "t:b", "i:1", "i:-1", "r:2.500000", "i:4"}));
}

// Each element gets a mark of its own, null included, so nine elements need nine marks. True binds
// as 1, arrays and objects bind as their JSON text, and an unsigned number too large for a signed
// 64-bit integer binds as a real, which rounds 18446744073709551615 up to 2^64.
TEST(ReportWhere, InValuesConvertsEachJsonValue) {
  WhereBuilder w;
  where_in_values(w, "\"v\"",
                  {true, 3, -2, 2.5, "a", nullptr, Json::array({1}), Json{{"k", 1}, {"a", "b"}},
                   Json(18446744073709551615ULL)});
  EXPECT_EQ(w.clauses.front(), "\"v\" IN (?,?,?,?,?,?,?,?,?)");
  EXPECT_EQ(bound_values_text(w.params),
            (std::vector<std::string>{"i:1", "i:3", "i:-2", "r:2.500000", "t:a", "null", "t:[1]", R"(t:{"k":1,"a":"b"})",
                                      "r:18446744073709551616.000000"}));
}

class ReportRowsTest : public ::testing::Test {
 protected:
  // Must be declared before conn, since members are initialised in order and conn refers into it.
  SyncedDb db{Json{{"shopId", "S"}}};
  DbConn& conn = db.conn;
};

// A whole real such as 3.0 comes out as 3, but 1e16 stays a float. A SUM over no rows and a blob
// both become null, and of two columns with one name the later value remains. The bytes C3 28 are
// not valid UTF-8: the first turns into U+FFFD, the second is "(".
TEST_F(ReportRowsTest, CellsFollowTheirStoredType) {
  auto rows = query_json_rows(conn,
                                "SELECT 7 AS \"i\", 3.0 AS \"whole\", 2.5 AS \"half\", 1e16 AS \"big\", "
                                "(SELECT SUM(x) FROM (SELECT 1 AS x WHERE 0)) AS \"none\", x'00' AS \"blob\", "
                                "'t' AS \"text\", 1 AS \"dup\", 2 AS \"dup\", CAST(x'C328' AS TEXT) AS \"bad\"",
                                {});
  ASSERT_TRUE(rows) << rows.error().text();
  ASSERT_EQ(rows->size(), 1u);
  const Json& row = rows->front();
  EXPECT_EQ(row.dump(), Json::parse(R"({"i":7,"whole":3,"half":2.5,"big":1e+16,"none":null,"blob":null,)"
                                     R"("text":"t","dup":2,"bad":"\uFFFD("})")
                            .dump());
  EXPECT_TRUE(row["big"].is_number_float());
}

TEST_F(ReportRowsTest, ParameterCountAndSingleStatementAreChecked) {
  // Numbered marks that leave one out: four values for ?1, ?2, ?4, ?5 are too
  // few; the count is the statement's, not the number of "?" characters.
  const char* numbered = "SELECT ?1 AS a, ?2 AS b, ?4 AS d, ?5 AS e";
  // SQLite's parameter count is the highest number used, here 5, so a value for the unused ?3 has
  // to be passed as well.
  std::vector<SqlValue> five = {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}, std::string("S")};
  auto ok = query_json_first_row(conn, numbered, five);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->dump(), R"({"a":1,"b":2,"d":4,"e":"S"})");
  // Four values match the four marks in the text but not the count of 5. Binding them by position
  // would have put "S" at ?4 and nothing at ?5.
  EXPECT_FALSE(query_json_rows(conn, numbered, {std::int64_t{1}, std::int64_t{2}, std::int64_t{4}, std::string("S")}));
  EXPECT_FALSE(query_json_rows(conn, "SELECT ?", {}));
  // A second statement is refused, yet the closing semicolon in the next check is no second
  // statement.
  EXPECT_FALSE(query_json_rows(conn, "SELECT 1; SELECT 2", {}));
  EXPECT_TRUE(query_json_rows(conn, "SELECT 1;", {}));
  // SQLite can take an unknown name in double quotes for a string literal; here it has to be an
  // error, or a misspelt column would return its own name in each row.
  EXPECT_FALSE(query_json_rows(conn, "SELECT \"noSuchColumn\" FROM \"Shops\"", {}));

  // No row is a success with an empty object, so a caller can tell it from a failed query.
  auto none = query_json_first_row(conn, "SELECT 1 AS x WHERE 0", {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, Json::object());
  // Runs the false clause for real: the shop "S" exists, but AND (0) leaves no row, and the single
  // bound value still fits the single mark.
  WhereBuilder w;
  where_in_values(where_eq_text(w, "\"shopId\"", "S"), "\"shopId\"", {});
  auto empty = query_json_rows(conn, "SELECT \"shopId\" FROM \"Shops\"" + render_where(w.clauses), w.params);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Collecting keeps one value per row, null where the key is missing, so positions match the rows.
// Dropping nulls keeps order and duplicates. The index takes text keys only: the row with 5 and
// the row without "k" are left out, and of the two "a" rows the later, with n = 3, stays.
TEST(ReportRowLists, CollectIndexAndNumbers) {
  const std::vector<Json> rows = {{{"k", "a"}, {"n", 1}}, {{"n", 2}}, {{"k", 5}}, {{"k", "a"}, {"n", 3}}};
  EXPECT_EQ(collect_field_values(rows, "k"), (std::vector<Json>{"a", nullptr, 5, "a"}));
  EXPECT_EQ(collect_non_null_values(collect_field_values(rows, "k")), (std::vector<Json>{"a", 5, "a"}));
  EXPECT_EQ(index_rows_by_key(rows, "k").dump(), R"({"a":{"k":"a","n":3}})");

  // Text is trimmed and parsed, so " 3.0 " gives 3, and true gives 1. Whatever cannot be read as a
  // number, a missing field included, gives 0.
  const Json row = {{"i", 4}, {"f", 2.5}, {"t", " 3.0 "}, {"x", "x"}, {"b", true}, {"l", Json::array()}};
  for (const auto& [key, expected] : std::vector<std::pair<const char*, std::string>>{
           {"i", "4"}, {"f", "2.5"}, {"t", "3"}, {"x", "0"}, {"b", "1"}, {"l", "0"}, {"missing", "0"}})
    EXPECT_EQ(field_as_json_number(row, key).dump(), expected) << key;
}

// The shop's own id among the wanted values stands for the repair service. It is appended once,
// after the stored rows, however often it is asked for; P2 belongs to shop "T" and is not found.
TEST_F(ReportRowsTest, ProductLookupAddsTheRepairServiceOnce) {
  for (const char* id : {"P1", "P2"})
    ASSERT_TRUE(insert_row(conn, "Products", Json{{"productId", id}, {"shopId", id == std::string("P1") ? "S" : "T"},
                                                  {"productName", id}}));
  const std::vector<FieldName> columns = {"productId", "productName"};
  auto none = load_products_by_ids(conn, "S", "productId", {nullptr}, columns);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto found = load_products_by_ids(conn, "S", "productId", {"P1", "S", "P1", "P2", "S"}, columns);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].dump(), R"({"productId":"P1","productName":"P1"})");
  EXPECT_EQ((*found)[1], make_repair_service_product("S"));
  // The service comes as a complete product of 23 fields even though two columns were requested.
  EXPECT_EQ((*found)[1].size(), 23u);
  // The same id works when the lookup goes by classifyId, and the service then carries the shop's
  // id in that field as well.
  auto by_classify = load_products_by_ids(conn, "S", "classifyId", {"S"}, columns);
  ASSERT_TRUE(by_classify);
  ASSERT_EQ(by_classify->size(), 1u);
  EXPECT_EQ((*by_classify)[0]["classifyId"], "S");
}

// The product standing for a group: its newest line of the filtered ones,
// nulls last; of equal createdAt the line the scan of (shopId, time) reads
// first, and a group of undated lines its first line.
TEST_F(ReportRowsTest, GroupRepresentativeIsTheNewestLineFirstReadOnTies) {
  // P3 has no group, so its own id serves as the group key in the rows below.
  for (const auto& [id, group] : std::vector<std::pair<const char*, Json>>{
           {"P1", "G"}, {"P2", "G"}, {"P3", nullptr}, {"P4", "K"}, {"P5", "H"}, {"P6", "H"}, {"P7", "K"}})
    ASSERT_TRUE(insert_row(conn, "Products", Json{{"productId", id}, {"shopId", "S"}, {"groupId", group}}));
  // The createdAt is Json because some lines need a null there.
  struct Line {
    const char* shop;
    const char* product;
    const char* time;
    Json created;
  };
  // In "G", P1 and P2 tie on createdAt and P2's line has the earlier time, so P2 wins. The "T"
  // line and the one of 2023 have a later createdAt but fail the filter. "K" has undated lines
  // only, so the earlier time picks P7. In "H", P6 is newer by one millisecond.
  const std::vector<Line> lines = {
      {"S", "P1", "2024-03-02", "2024-05-01T00:00:00.000Z"},
      {"S", "P1", "2024-03-03", nullptr},
      {"S", "P2", "2024-03-01", "2024-05-01T00:00:00.000Z"},
      {"T", "P1", "2024-03-01", "2024-09-01T00:00:00.000Z"},
      {"S", "P1", "2023-12-31", "2024-09-01T00:00:00.000Z"},
      {"S", "P3", "2024-02-01", nullptr},
      {"S", "P4", "2024-02-02", nullptr},
      {"S", "P7", "2024-02-01", nullptr},
      {"S", "P5", "2024-01-01", "2024-07-01T00:00:00.000Z"},
      {"S", "P6", "2024-01-02", "2024-07-01T00:00:00.001Z"},
  };
  for (const Line& line : lines)
    ASSERT_TRUE(insert_row(
        conn, "SellLines",
        Json{{"shopId", line.shop}, {"productId", line.product}, {"time", line.time}, {"createdAt", line.created}}));
  WhereBuilder where;
  // The clauses name the lines table as t, the alias they need inside the query that uses them.
  // Both ends of the range count: P5's line lies exactly on the first day.
  where_between(where_eq_text(where, R"(t."shopId")", "S"), R"(t."time")", "2024-01-01", "2024-12-31");
  std::vector<Json> rows = {{{"groupId", "G"}},     {{"groupId", "P3"}}, {{"groupId", "K"}}, {{"groupId", "H"}},
                            {{"groupId", nullptr}}, {{"groupId", "P9"}}, {{"other", 1}}};
  // Changes the rows in place and keeps their order, which is why the results can be compared by
  // position.
  ASSERT_TRUE(set_group_representative_product(conn, rows, where, "SellLines"));
  std::vector<Json> products;
  for (const Json& row : rows) products.push_back(row["productId"]);
  EXPECT_EQ(products, (std::vector<Json>{"P2", "P3", "P7", "P6", nullptr, nullptr, nullptr}));
  // A row without a groupId still receives productId, as null, so later code finds the key in each
  // row.
  EXPECT_EQ(rows.back().dump(), R"({"other":1,"productId":null})");
}
