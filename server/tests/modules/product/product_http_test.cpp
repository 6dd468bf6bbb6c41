// The product group routes over HTTP: answers in key order, refusals with
// their messages, and the removal guard of /product/removeUnitInClassify.
#include <gtest/gtest.h>

#include "../product/product_fixture.hpp"
#include "shop_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The expected lists in these tests are not alphabetical ("error" before "rootProduct" before
// "noUnitProduct"), so the comparison holds only while TJson iterates its members in the order of
// the answer's text.
std::vector<std::string> keys_in_order(const TJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Reads the database directly rather than through a route, on a connection of its own that ends
// with the call. The filter on active means an empty result says that no active row is left, not
// that the rows are gone from the table. A failed read records a test failure and gives an empty
// list.
std::vector<Json> rows_of_group(ShopFixture& shop, const std::string& group_id) {
  DbConn conn = open_server_db(*shop.server);
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::Eq("groupId", group_id), StoreFilter::Eq("active", true)},
                                     .order = {{"orderInGroup", false}}});
  EXPECT_TRUE(rows);
  return rows ? *rows : std::vector<Json>{};
}

// One group passes through the whole test: created, used as the duplicate for a refusal, renamed,
// then deleted. The steps share body and group_id, so their order matters.
TEST(ProductHttp, CreateUpdateAndDeleteAGroup) {
  ShopFixture shop;
  // Two classifies with one unit each make 1 + 1 = 2 products, which is the 2 expected below for
  // noUnitProduct and for the size of the SKU map.
  Json body = make_group("Trà sữa", {make_classify({{{"key", "Size"}, {"value", "M"}}}, {make_unit(0, "Ly", 1)}),
                                     make_classify({{{"key", "Size"}, {"value", "L"}}}, {make_unit(0, "Ly", 1)})});
  TJson created = shop.post("/product/createGroup", TJson::parse(body.dump()));
  // The default "?" makes a missing error key fail as well as a non-null one. Stopping here keeps
  // the lines below from reading members of a refusal.
  ASSERT_EQ(created.value("error", TJson("?")), nullptr) << created.dump();
  EXPECT_EQ(keys_in_order(created), (std::vector<std::string>{"error", "rootProduct", "noUnitProduct",
                                                              "productCategories", "mapSkuCodeToProductId"}));
  EXPECT_EQ(created["noUnitProduct"], 2);
  EXPECT_EQ(created["rootProduct"]["orderInGroup"], 1);
  EXPECT_EQ(created["mapSkuCodeToProductId"].size(), 2u);
  const std::string group_id = created["rootProduct"]["groupId"];

  // The refusals answer with their messages.
  const std::pair<TJson, std::string> refusals[] = {
      {TJson::parse(make_simple_group("  TRÀ SỮA ").dump()), "Tên sản phẩm đã tồn tại trong cửa hàng này!"},
      {TJson::parse(make_simple_group(" ").dump()), "Dữ liệu không hợp lệ"},
      {TJson::parse(make_simple_group("Bánh", {{"noInventory", 3}}).dump()), "Bạn chưa bật quản lý tồn kho"},
  };
  // The name "  TRÀ SỮA " collides with the stored "Trà sữa", so the comparison ignores case and
  // outer spaces. This has to run before the rename further down. The whole answer is compared, so
  // an extra key would fail too.
  for (const auto& [request, message] : refusals) {
    TJson answer = shop.post("/product/createGroup", request);
    EXPECT_EQ(answer, (TJson{{"error", "ERROR"}, {"ms", message}})) << request.dump();
  }
  // 16 classifies of 10 units are 160 units, just over the limit of 150 named in the message.
  Json many = make_group("Nhiều", {});
  for (int c = 0; c < 16; ++c) {
    std::vector<Json> units;
    for (int u = 0; u < 10; ++u) units.push_back(make_unit(u, "u" + std::to_string(u), u + 1));
    many["productClassifies"].push_back(make_classify({{{"key", "n"}, {"value", std::to_string(c)}}}, units));
  }
  EXPECT_EQ(shop.post("/product/createGroup", TJson::parse(many.dump()))["ms"],
            "Mỗi lần chỉ được tạo hoặc cập nhật tối đa 150 đơn vị sản phẩm");
  // Posted through the server without the shop's session. With one, this body would be refused for
  // its duplicate name, so the answer shows that the session is checked first.
  EXPECT_EQ(shop.server->post("/product/createGroup", TJson::parse(body.dump())), (TJson{{"error", "not auth"}}));

  // Update: the stored rows named by their ids, the name changed.
  auto rows = rows_of_group(shop, group_id);
  // The loop below indexes two rows, so a different count has to stop the test here.
  ASSERT_EQ(rows.size(), 2u);
  body["groupId"] = group_id;
  body["productName"] = "Trà sữa trân châu";
  for (int c = 0; c < 2; ++c) {
    // Row c is paired with classify c of the body, which relies on orderInGroup following the
    // order in which the classifies were sent.
    body["productClassifies"][c]["classifyId"] = rows[c]["classifyId"];
    body["productClassifies"][c]["productUnits"][0]["productId"] = rows[c]["productId"];
  }
  TJson updated = shop.put("/product/updateGroup", TJson::parse(body.dump()));
  EXPECT_EQ(keys_in_order(updated), (std::vector<std::string>{"error", "noUnitProduct", "productCategories"}));
  // The second row is read, not the root product, to show that the rename reaches the other rows
  // of the group and rebuilds their slug without diacritics.
  EXPECT_EQ(rows_of_group(shop, group_id)[1]["slug"], "tra-sua-tran-chau");
  Json missing_row = body;
  // With its second classify gone the body names one of the two stored rows. The update refuses
  // this rather than taking the absence as a request to delete the row.
  missing_row["productClassifies"].erase(1);
  EXPECT_EQ(shop.put("/product/updateGroup", TJson::parse(missing_row.dump()))["ms"], "Dữ liệu cập không hợp lệ");

  // The unit removal of one classify checks its body and its guards.
  TJson bad_ratio = {{"groupId", group_id}, {"classifyId", rows[0]["classifyId"]}, {"ratio", "3"}};
  // The ratio is the text "3", not a number, and the answer is the invalid-data message.
  EXPECT_EQ(shop.del("/product/removeUnitInClassify", bad_ratio)["ms"], "Dữ liệu không hợp lệ");

  TJson deleted = shop.del("/product/deleteGroup", {{"groupId", group_id}});
  EXPECT_EQ(keys_in_order(deleted), (std::vector<std::string>{"error", "noUnitProduct", "productCategories"}));
  EXPECT_TRUE(rows_of_group(shop, group_id).empty());
  // Deleting the same group again is a refusal, not a silent success.
  EXPECT_EQ(shop.del("/product/deleteGroup", {{"groupId", group_id}})["ms"],
            "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa");
}

// The same removal request is sent twice with the row's noDelivering changed in between, so the
// differing answers can be put down to that column.
TEST(ProductHttp, RemovingAUnitOfAClassifyRunsTheRemovalGuards) {
  ShopFixture shop;
  // One classify with two units gives two rows: the base unit with ratio 1 and "Thùng" with ratio
  // 24.
  Json body = make_group("Bia", {make_classify(Json::array(), {make_unit(0, "Lon", 1), make_unit(1, "Thùng", 24)})});
  TJson created = shop.post("/product/createGroup", TJson::parse(body.dump()));
  ASSERT_EQ(created.value("error", TJson("?")), nullptr) << created.dump();
  const std::string group_id = created["rootProduct"]["groupId"];
  const std::string classify_id = created["rootProduct"]["classifyId"];
  auto rows = rows_of_group(shop, group_id);
  ASSERT_EQ(rows.size(), 2u);
  {
    // noDelivering is written straight to the row of the larger unit. The block ends the
    // connection's scope before the request is sent.
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_rows(conn, "Products", Json{{"noDelivering", 1}},
                            {StoreFilter::Eq("productId", rows[1]["productId"].get<std::string>())}));
  }
  TJson request = {{"groupId", group_id}, {"classifyId", classify_id}, {"ratio", 24}};
  EXPECT_EQ(shop.del("/product/removeUnitInClassify", request),
            (TJson{{"error", "ERROR"}, {"ms", "Sản phẩm đang có trong đơn đang xử lý nên không thể xóa"}}));
  // The refusal has left both rows active.
  EXPECT_EQ(rows_of_group(shop, group_id).size(), 2u);
  {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_rows(conn, "Products", Json{{"noDelivering", 0}},
                            {StoreFilter::Eq("productId", rows[1]["productId"].get<std::string>())}));
  }
  TJson removed = shop.del("/product/removeUnitInClassify", request);
  EXPECT_EQ(keys_in_order(removed), (std::vector<std::string>{"error", "noUnitProduct"}));
  EXPECT_EQ(rows_of_group(shop, group_id).size(), 1u);
  // The base unit stays, whatever ratio names it.
  request["ratio"] = 2;
  {
    DbConn conn = open_server_db(*shop.server);
    // The base row's ratio becomes 2 to match the request. Without this the refusal could simply
    // mean that no unit has ratio 2; with it, the base unit is found by its ratio and still kept.
    ASSERT_TRUE(update_rows(conn, "Products", Json{{"ratioToBaseUnit", 2}},
                            {StoreFilter::Eq("productId", rows[0]["productId"].get<std::string>())}));
  }
  EXPECT_EQ(shop.del("/product/removeUnitInClassify", request)["ms"], "Đơn vị không hợp lệ");
}

}  // namespace
