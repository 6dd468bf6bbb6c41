// Order lines: storing them, distinct product ids, attached products, the
// cursor walks over lines, and the classify keys.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>

#include "db_fixture.hpp"
#include "modules/orders/lines.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using mirel::test::SyncedDb;

namespace {

// Order lines are completed, stored, read back and matched to products here. Insertion fills the
// caller's vector in place, so the first test compares the lines in memory with the rows they
// became in SellLines. The other tests open no database: they filter JSON lists, turn ids into
// text and attach products under that text. The cursor walks keep their position between calls, so
// the order of the calls decides the answers.
TEST(OrderLines, InsertSetsTheOwnerKeysAndStoresEveryLine) {
  SyncedDb db;
  const Json time = "2024-03-01T00:00:00.000Z";
  const Json status_time = "2024-03-02T00:00:00.000Z";
  // Distinct product ids let a stored row be traced to its line. Line a brings a foreign shopId
  // that must give way and an empty employeeId that must be filled.
  std::vector<Json> lines = {
      {{"orderLineId", 0}, {"productId", "a"}, {"quantity", 2}, {"shopId", "other"}, {"employeeId", ""}},
      {{"orderLineId", "keep-me"}, {"productId", "b"}, {"contactId", "other"}, {"employeeId", "e2"}},
      {{"orderLineId", nullptr}, {"productId", "c"}, {"Product", {{"productName", "x"}}}},
      {{"orderLineId", false}, {"productId", "d"}},
      {{"orderLineId", ""}, {"productId", "e"}},
  };
  const LineOwner owner{.shopId = "S",
                        .orderId = "O1",
                        .employeeId = "e1",
                        .contactId = "C1",
                        .time = time,
                        .changeStatusTime = status_time,
                        .orderStatus = 2,
                        .kindOfOrder = 3};
  ASSERT_TRUE(insert_order_lines(db.conn, owner, lines));

  EXPECT_EQ(lines[1]["orderLineId"], "keep-me");
  std::set<std::string> ids;
  for (const Json& line : lines) {
    ASSERT_TRUE(line["orderLineId"].is_string());
    ids.insert(line["orderLineId"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 5u);  // falsy ids got fresh UUIDs
  // A key the line held keeps its place; new keys go to the end.
  EXPECT_EQ(lines[0].begin().key(), "orderLineId");
  EXPECT_EQ(std::prev(lines[0].end()).key(), "kindOfOrder");

  auto rows = select_rows(db.conn, "SellLines", StoreQuery{.filters = {StoreFilter::Eq("orderId", "O1")}});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  std::map<std::string, Json> by_product;
  for (Json& row : *rows) by_product[row["productId"].get<std::string>()] = row;
  EXPECT_EQ(by_product["a"]["shopId"], "S");
  EXPECT_EQ(by_product["a"]["employeeId"], "e1");
  EXPECT_EQ(by_product["a"]["contactId"], "C1");
  EXPECT_EQ(by_product["a"]["quantity"], 2);
  // A line's own non-empty employeeId wins over the owner's e1, but its contactId does not: the
  // owner's C1 replaces "other".
  EXPECT_EQ(by_product["b"]["employeeId"], "e2");
  EXPECT_EQ(by_product["b"]["contactId"], "C1");
  EXPECT_EQ(by_product["b"]["orderLineId"], "keep-me");
  for (const auto& [id, row] : by_product) {
    EXPECT_EQ(row["orderStatus"], 2) << id;
    EXPECT_EQ(row["kindOfOrder"], 3) << id;
    EXPECT_EQ(row["time"], time) << id;
    EXPECT_EQ(row["changeStatusTime"], status_time) << id;
    EXPECT_EQ(row["source"], 1) << id;  // the schema default
  }

  std::vector<Json> none;
  EXPECT_TRUE(insert_order_lines(db.conn, owner, none));
  // A stored line's fields change in place.
  ASSERT_TRUE(update_sell_line_fields(db.conn, "keep-me", Json{{"moneyCost", 40}, {"Product", 1}}));
  auto changed = select_row_by_pk(db.conn, "SellLines", "keep-me");
  // The outer value tells that the read worked, the inner one that it found a row.
  ASSERT_TRUE(changed && *changed);
  EXPECT_EQ((**changed)["moneyCost"], 40);
}

// An explicit null and an absent key give different keys, and a value that is no object reads like
// an absent key.
TEST(OrderLines, ClassifyKeys) {
  EXPECT_EQ(classify_key(Json{{"classifyId", "c1"}}), "c1");
  EXPECT_EQ(classify_key(Json{{"classifyId", nullptr}}), "null");
  EXPECT_EQ(classify_key(Json::object()), "undefined");
  EXPECT_EQ(classify_key(Json(5)), "undefined");
}

TEST(OrderLines, ObjectListsAndProductIds) {
  const Json mixed = Json::parse(R"([{"productId":"a"}, 3, {"productId":5}, "x", {}, {"productId":null},
                                     {"productId":"a"}, {"productId":[1]}, {"productId":true}])");
  const std::vector<Json> lines = read_object_list(&mixed);
  // Of the nine elements, 3 and "x" are no objects and drop out.
  ASSERT_EQ(lines.size(), 7u);
  // Ids keep the order of first appearance. The second "a" is dropped, 5 and true become text, and
  // the lines without a usable id leave a single empty string.
  EXPECT_EQ(collect_line_product_ids(lines), (std::vector<std::string>{"a", "5", "", "true"}));
  EXPECT_TRUE(read_object_list(nullptr).empty());
  const Json not_list = Json::object();
  EXPECT_TRUE(read_object_list(&not_list).empty());
  EXPECT_EQ(read_order_lines(Json{{"SellLines", mixed}}).size(), 7u);
  EXPECT_TRUE(read_order_lines(Json{{"id", 1}}).empty());
}

TEST(OrderLines, AttachedProductsAndCursorWalks) {
  std::vector<Json> lines = {{{"productId", "p1"}}, {{"productId", "p2"}}, {{"productId", "p1"}}, {{"productId", 7}}};
  const Json products = {{"p1", {{"name", "Áo"}}}, {"7", {{"name", "Mũ"}}}};
  attach_line_products(lines, products);
  EXPECT_EQ(lines[0]["Product"], products["p1"]);
  EXPECT_TRUE(lines[1]["Product"].is_null());
  // The number 7 finds the product stored under the text key "7".
  EXPECT_EQ(lines[3]["Product"], products["7"]);

  // Each call goes on after the last match: index 0, then past p2 to index 2, then nullptr. The
  // results point into lines, so the vector must not grow while they are in use.
  LineCursor find{lines};
  EXPECT_EQ(find_line_by_product(find, "p1"), &lines[0]);
  EXPECT_EQ(find_line_by_product(find, "p1"), &lines[2]);
  EXPECT_EQ(find_line_by_product(find, "p1"), nullptr);

  const std::vector<Json> missing_lines = {{{"productId", "p2"}}, {{"productId", "p1"}}, {}, {{"productId", "p2"}}};
  LineCursor missing{missing_lines};
  std::vector<std::string> seen;
  while (auto id = next_missing_product_id(missing, products)) seen.push_back(*id);
  // p1 is skipped because products holds it. The empty line yields "", and p2 comes back twice,
  // since the walk does not remove duplicates.
  EXPECT_EQ(seen, (std::vector<std::string>{"p2", "", "p2"}));
}

}  // namespace
