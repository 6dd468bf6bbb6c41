// The products behind order lines: the level-by-level load with the
// repair-service product, the refusal naming gone products, and the copy of
// classify, ratio and components into the lines.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/orders/line_products.hpp"
#include "store/records.hpp"

using namespace mirel;
using mirel::test::SyncedDb;

namespace {

// Builds an active product of shop S that uses its id as its name. Members of extra replace these,
// which is how a row becomes inactive or moves to another shop.
Json row(const char* id, int type, Json extra = Json::object()) {
  Json product = {{"productId", id}, {"shopId", "S"}, {"productName", id}, {"type", type}, {"active", true}};
  for (auto it = extra.begin(); it != extra.end(); ++it) product[it.key()] = it.value();
  return product;
}

// Runs against a real database, since both the load and the refusal read stored rows. The combo
// contains the cake, and the cake contains flour and, in a circle, the combo again. "old" is
// inactive and "foreign" belongs to shop T, so neither may be used by S.
TEST(LineProducts, LoadFollowsComponentsAndNamesGoneProducts) {
  SyncedDb db;
  const std::vector<Json> rows = {
      row("combo", 4, {{"ingredientIds", {"cake"}}, {"ingredientQuantities", {{"cake", 2}}}}),
      row("cake", 2, {{"ingredientIds", {"flour", "combo"}}, {"ingredientQuantities", {{"flour", 0.5}}}}),
      row("flour", 1),
      row("old", 1, {{"productName", "Áo"}, {"active", false}}),
      row("foreign", 1, {{"productName", "Mũ"}, {"shopId", "T"}}),
  };
  for (const Json& r : rows) ASSERT_TRUE(insert_row_only(db.conn, "Products", r));

  // The shop's own id used as a productId stands for the repair service, which has no row in the
  // table. Both ids come twice to show that each is loaded once.
  const std::vector<Json> lines = {
      {{"productId", "combo"}}, {{"productId", "S"}}, {{"productId", "S"}}, {{"productId", "combo"}}};
  auto products = load_line_products(db.conn, "S", lines);
  ASSERT_TRUE(products);
  std::vector<std::string> keys;
  for (auto it = products->begin(); it != products->end(); ++it) keys.push_back(it.key());
  // Three levels; the repair service once; the cycle back to the combo ends.
  EXPECT_EQ(keys, (std::vector<std::string>{"combo", "S", "cake", "flour"}));
  // The name comes from the code and not from the store, as no row with the id S was inserted.
  EXPECT_EQ((*products)["S"]["productName"], "DỊCH VỤ SỬA CHỮA");
  EXPECT_TRUE(check_line_products_exist(db.conn, lines, *products));

  // No lines give an empty result, not an error.
  std::vector<Json> empty;
  auto none = load_line_products(db.conn, "S", empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The combo is among the loaded products and is not mentioned; the other two are named by their
  // stored productName, which is found although one is inactive and the other belongs to another
  // shop.
  const std::vector<Json> gone = {{{"productId", "combo"}}, {{"productId", "old"}}, {{"productId", "foreign"}}};
  auto refused = check_line_products_exist(db.conn, gone, *products);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "NOT_EXIST_PRODUCT");
  // One part per stored row, in the store's row order.
  const std::string& message = refused.error().message();
  EXPECT_TRUE(message == "Áo đã bị xóa | Mũ đã bị xóa" || message == "Mũ đã bị xóa | Áo đã bị xóa") << message;

  // A line without a productId is refused too, but there is no row to take a name from, so the
  // message stays empty.
  const std::vector<Json> no_id = {{{"quantity", 1}}};
  auto bare = check_line_products_exist(db.conn, no_id, *products);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().code(), "NOT_EXIST_PRODUCT");
  EXPECT_EQ(bare.error().message(), "");
}

// Works only on the product map handed in, so it needs no database; the map must already hold the
// components of every product.
TEST(LineProducts, FillCopiesClassifyRatioAndComponents) {
  const Json products = {
      {"plain", {{"type", 1}, {"classifyId", "c1"}, {"ratioToBaseUnit", 12}}},
      {"odd", {{"type", 7}}},
      {"cake", row("cake", 2,
                   {{"classifyId", "c2"},
                    {"priceCost", 90},
                    {"ratioToBaseUnit", 1},
                    {"ingredientIds", {"flour", "egg"}},
                    {"ingredientQuantities", {{"flour", 0.5}}}})},
      {"flour", row("flour", 1, {{"classifyId", "c3"}, {"priceCost", 10}, {"ratioToBaseUnit", 1}})},
      {"egg", row("egg", 1, {{"classifyId", nullptr}})},
      {"box",
       row("box", 4,
           {{"ingredientIds", {"cake", "inner", "cake"}}, {"ingredientQuantities", {{"cake", 3}, {"inner", 1}}}})},
      {"inner", row("inner", 4, {{"ingredientIds", {"flour"}}})},
  };
  // What happens to an existing ingredientsMap depends on the type: the plain product, type 1,
  // empties it, while the unknown type 7 leaves even a text value in place.
  std::vector<Json> lines = {{{"productId", "plain"}, {"ingredientsMap", {{"x", 1}}}},
                             {{"productId", "odd"}, {"ingredientsMap", "kept"}},
                             {{"productId", "cake"}},
                             {{"productId", "box"}}};
  ASSERT_TRUE(fill_lines_from_products(lines, products));
  EXPECT_EQ(lines[0]["classifyId"], "c1");
  EXPECT_EQ(lines[0]["ratioToBaseUnit"], 12);
  EXPECT_EQ(lines[0]["ingredientsMap"], Json::object());
  EXPECT_EQ(lines[1]["ingredientsMap"], "kept");
  EXPECT_EQ(lines[1]["classifyId"], nullptr);

  // The quantity comes from the cake's ingredientQuantities, the other members from the flour's
  // own product.
  const Json flour = {{"type", 1}, {"quantity", 0.5}, {"priceCost", 10}, {"classifyId", "c3"}, {"ratioToBaseUnit", 1}};
  // The dump makes the order of the keys count too. The egg has no quantity in the cake and no
  // cost of its own; each such member is written as null and not left out.
  EXPECT_EQ(lines[2]["ingredientsMap"].dump(), Json({{"flour", flour},
                                                     {"egg",
                                                      {{"type", 1},
                                                       {"quantity", nullptr},
                                                       {"priceCost", nullptr},
                                                       {"classifyId", nullptr},
                                                       {"ratioToBaseUnit", nullptr}}}})
                                                   .dump());
  const Json& box = lines[3]["ingredientsMap"];
  ASSERT_EQ(box.size(), 2u);  // a repeated id gives one key
  EXPECT_EQ(box["cake"]["type"], 2);
  EXPECT_EQ(box["cake"]["quantity"], 3);
  // Inside the box the flour still has 0.5, the quantity for one cake; it is not multiplied by the
  // 3 cakes.
  EXPECT_EQ(box["cake"]["ingredients"]["flour"], flour);
  EXPECT_EQ(box["inner"]["type"], 4);  // a combo inside a combo: its own type, no ingredients
  EXPECT_FALSE(box["inner"].contains("ingredients"));

  // The lines are filled one by one and nothing is undone on failure, so a caller that gets the
  // error holds lines that are partly filled.
  std::vector<Json> missing = {{{"productId", "plain"}}, {{"productId", "nope"}}};
  auto refused = fill_lines_from_products(missing, products);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "NOT_EXIST_PRODUCT");
  EXPECT_EQ(missing[0]["classifyId"], "c1");  // lines before it keep their changes
  std::vector<Json> broken = {{{"productId", "cake"}}};
  // The cake itself is there but its components are not, and that is enough to refuse the line.
  const Json without_flour = {{"cake", products["cake"]}};
  EXPECT_FALSE(fill_lines_from_products(broken, without_flour));
}

}  // namespace
