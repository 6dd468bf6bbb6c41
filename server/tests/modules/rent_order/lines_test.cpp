// Reading order lines: distinct product ids, attached products and the
// cursor walks over lines.
#include <gtest/gtest.h>

#include "modules/rent_order/lines.hpp"

using namespace mirel;

namespace {

// Of the nine items, 3 and "x" are no objects and are dropped, leaving seven. Number and boolean
// ids become text, the repeated "a" is listed once, and the missing, null and array ids add
// nothing beyond a single empty string.
TEST(OrderLines, ObjectListsAndProductIds) {
  const Json mixed = Json::parse(R"([{"productId":"a"}, 3, {"productId":5}, "x", {}, {"productId":null},
                                     {"productId":"a"}, {"productId":[1]}, {"productId":true}])");
  const std::vector<Json> lines = read_object_list(&mixed);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(collect_line_product_ids(lines), (std::vector<std::string>{"a", "5", "", "true"}));
  // A null pointer stands for an absent list and gives an empty result, as does a value that is
  // not a list.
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
  EXPECT_EQ(lines[3]["Product"], products["7"]);

  // The cursor keeps its place between calls, so repeating a search yields the next match and then
  // nullptr. The results point into lines, which must not be resized while they are in use.
  LineCursor find{lines};
  EXPECT_EQ(find_line_by_product(find, "p1"), &lines[0]);
  EXPECT_EQ(find_line_by_product(find, "p1"), &lines[2]);
  EXPECT_EQ(find_line_by_product(find, "p1"), nullptr);

  const std::vector<Json> missing_lines = {{{"productId", "p2"}}, {{"productId", "p1"}}, {}, {{"productId", "p2"}}};
  LineCursor missing{missing_lines};
  std::vector<std::string> seen;
  while (auto id = next_missing_product_id(missing, products)) seen.push_back(*id);
  // Repeats are not removed, and the empty line yields "". An empty string is thus a valid result;
  // the walk ends on an empty optional.
  EXPECT_EQ(seen, (std::vector<std::string>{"p2", "", "p2"}));
}

}  // namespace
