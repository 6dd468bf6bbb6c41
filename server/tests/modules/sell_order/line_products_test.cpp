// Loading the products an order's lines name (level by level, active only,
// the repair-service product for the shop's id) and the products whose
// stock they move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/sell_order/stock_products.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

struct SellLineProducts : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}}};

  void product(const std::string& id, const Json& fields) {
    Json row = {{"productId", id}, {"shopId", "S"}, {"productName", id}, {"type", 1}, {"classifyId", "c-" + id}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    ASSERT_TRUE(insert_row(db.conn, "Products", row));
  }
  static std::vector<std::string> keys_of(const Json& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    return keys;
  }
  static std::vector<std::string> ids_of(const ProductEntries& entries) {
    std::vector<std::string> ids;
    for (const auto& [id, row] : entries) ids.push_back(id);
    return ids;
  }
};

TEST_F(SellLineProducts, IngredientsAreLoadedAtAnyDepthAndOnlyActive) {
  product("combo", {{"type", 4}, {"ingredientIds", {"latte", "cup"}}});
  product("latte", {{"type", 2}, {"ingredientIds", {"milk", "gone"}}});
  product("milk", {{"type", 2}, {"ingredientIds", {"cow"}}});  // a made ingredient: its own level
  product("cow", Json::object());
  product("cup", {{"ingredientIds", {"ignored"}}});  // a simple product's ids are not followed
  product("ignored", Json::object());
  product("gone", {{"active", false}});
  product("other", {{"shopId", "T"}});
  const std::vector<Json> lines{{{"productId", "combo"}}, {{"productId", "other"}}, {{"productId", "S"}}};
  auto products = load_line_products(db.conn, "S", lines);
  ASSERT_TRUE(products) << products.error().text();
  std::vector<std::string> keys = keys_of(*products);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"S", "combo", "cow", "cup", "latte", "milk"}));
  EXPECT_EQ((*products)["S"]["productName"], "DỊCH VỤ SỬA CHỮA");
}

TEST_F(SellLineProducts, VanishedProductsAreNamedOncePerRow) {
  product("tra", {{"productName", "Trà sữa"}, {"active", false}});
  product("cafe", {{"productName", "Cà phê"}, {"active", false}});
  product("ok", Json::object());
  const std::vector<Json> lines{
      {{"productId", "tra"}}, {{"productId", "ok"}}, {{"productId", "cafe"}}, {{"productId", "tra"}}};
  auto products = load_line_products(db.conn, "S", lines);
  ASSERT_TRUE(products);
  auto refused = check_line_products_exist(db.conn, lines, *products);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "NOT_EXIST_PRODUCT");
  const std::string& message = refused.error().message();
  EXPECT_TRUE(message == "Trà sữa đã bị xóa | Cà phê đã bị xóa" || message == "Cà phê đã bị xóa | Trà sữa đã bị xóa")
      << message;
  // No row at all: the code alone.
  auto unknown = check_line_products_exist(db.conn, std::vector<Json>{{{"productId", "never"}}}, *products);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ApiError::Kind::Code);
  EXPECT_TRUE(check_line_products_exist(db.conn, std::vector<Json>{{{"productId", "ok"}}}, *products));
}

TEST_F(SellLineProducts, StockProductsCoverEveryClassifyInItsBaseUnit) {
  product("box", {{"classifyId", "k"}, {"ratioToBaseUnit", 12}});
  product("piece", {{"classifyId", "k"}, {"ratioToBaseUnit", 1}});
  product("milk", {{"classifyId", "m"}, {"ratioToBaseUnit", 1}});
  product("milk-pack", {{"classifyId", "m"}, {"ratioToBaseUnit", 6}});
  product("sugar", {{"classifyId", "s"}, {"ratioToBaseUnit", 1}});
  product("sugar-bag", {{"classifyId", "s"}, {"ratioToBaseUnit", 1}, {"active", false}});
  const std::vector<Json> lines{
      {{"productId", "box"}, {"classifyId", "k"}},
      {{"productId", "cup"},
       {"classifyId", "S"},  // the shop's own id: the repair-service product
       {"ingredientsMap",
        {{"milk-pack", {{"classifyId", "m"}, {"ingredients", {{"sugar-lump", {{"classifyId", "s"}}}}}}}}}},
  };
  auto entries = load_stock_products_for_lines(db.conn, "S", lines);
  ASSERT_TRUE(entries) << entries.error().text();
  // "k" and "m" are covered by the rows read by id (the box and the pack):
  // their base units are not read again. "s" and "S" are not: their base
  // units come from the classify read.
  std::vector<std::string> ids = ids_of(*entries);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"S", "box", "milk-pack", "sugar"}));
  EXPECT_EQ(pick_line_stock_fields(lines).front().dump(),
            R"({"productId":"box","classifyId":"k","quantity":null,"ratioToBaseUnit":null,"priceReal":null})");
}

}  // namespace
