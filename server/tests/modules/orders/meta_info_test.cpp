// The goods summary of an order: metaProducts (up to six entries of text and
// quantity) and productIds.
#include <gtest/gtest.h>

#include "modules/orders/meta_info.hpp"

using namespace mirel;

namespace {

// Sums order lines per product into a short goods summary that build_order_meta_info writes into
// the order passed to it. The tests hand it an order, its lines and a product map keyed by id,
// then compare the changed order. Existing metaInfo content survives if it is an object, while
// productIds is replaced.
Json line(const char* id, Json quantity) { return {{"productId", id}, {"quantity", std::move(quantity)}}; }

TEST(RentMetaInfo, SummaryOfTheGoods) {
  // With several classifies the property values are added, joined by "-"; with several units the
  // unit follows in parentheses. C shows the gaps: a property without a value leaves "Red--40" and
  // a missing unit leaves "()". D's properties are no list, so only the joining space remains.
  const Json products = Json::parse(R"js({
    "A": {"productName": "Áo", "classifies": [{}], "units": [{}]},
    "B": {"productName": "Shirt", "classifies": [{}, {}], "units": [{}, {}], "unit": "Box",
          "properties": [{"value": "Red"}, {"value": "M"}]},
    "C": {"productName": "Mũ", "classifies": [{}, {}], "units": [{}, {}],
          "properties": [{"value": "Red"}, {"key": "size"}, {"value": 40}]},
    "D": {"productName": "Giày", "classifies": [1, 2], "properties": "none"},
    "E": {"productName": "Cafe\u0301"},
    "Z": {"productName": "Zero"}
  })js");
  Json order = {{"orderId", "O"}, {"metaInfo", {{"statusActors", {{"2", "e"}}}}}, {"productIds", {"old"}}};
  // A sums to 2 + 3 = 5, C to 0.5 + 1 = 1.5, and E's text "2" counts as a number. Z with quantity
  // 0 and the unknown "gone" get no summary entry but stay in productIds, as does "" for the line
  // without an id.
  const std::vector<Json> lines = {line("A", 2), line("B", 1),   line("A", 3), line("C", 0.5),  line("C", 1),
                                   line("D", 1), line("E", "2"), line("Z", 0), line("gone", 4), {{"quantity", 1}}};
  build_order_meta_info(order, lines, products);
  const Json expected = Json::parse(R"js({"orderId": "O", "metaInfo": {"statusActors": {"2": "e"}, "metaProducts": [
      {"quantity": 5, "text": "Áo"}, {"quantity": 1, "text": "Shirt Red-M (Box)"},
      {"quantity": 1.5, "text": "Mũ Red--40 ()"}, {"quantity": 1, "text": "Giày "},
      {"quantity": 2, "text": "Café"}]},
      "productIds": ["A", "B", "C", "D", "E", "Z", "gone", ""]})js");
  // Comparing the dumps also pins the key order and that 5 is written as 5, not 5.0.
  EXPECT_EQ(order.dump(), expected.dump());
  EXPECT_EQ(order["metaInfo"]["metaProducts"][4]["text"], "Caf\u00e9");  // composed form
}

TEST(RentMetaInfo, SixEntriesAtMostAndAFreshMetaInfo) {
  Json products = Json::object();
  std::vector<Json> lines;
  for (const char* id : {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}) {
    products[id] = {{"productName", id}};
    lines.push_back(line(id, 1));
  }
  // A metaInfo that is no object is replaced by a new one holding just metaProducts.
  Json order = {{"metaInfo", "text"}};
  build_order_meta_info(order, lines, products);
  EXPECT_EQ(order["metaInfo"].size(), 1u);
  ASSERT_EQ(order["metaInfo"]["metaProducts"].size(), 6u);
  EXPECT_EQ(order["metaInfo"]["metaProducts"][5]["text"], "p6");
  // The limit of six applies to the summary alone; the id list keeps all eight.
  EXPECT_EQ(order["productIds"].size(), 8u);

  Json empty = {{"metaInfo", nullptr}};
  build_order_meta_info(empty, {}, products);
  EXPECT_EQ(empty.dump(), R"({"metaInfo":{"metaProducts":[]},"productIds":[]})");
}

}  // namespace
