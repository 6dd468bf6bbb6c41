// Creating and updating product groups through the catalogue's operations:
// the rows written, the replies and events, the name key, toppings,
// ingredients and the cost carried to the products that use an ingredient.
#include <gtest/gtest.h>

#include "modules/product/name_key.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/sku.hpp"
#include "schema/model.hpp"
#include "../product/product_fixture.hpp"
#include "store/kv.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Two classifies with the same two units. Index 0 is the larger unit "Thùng" and index 1 the base
// unit "Lon", so the body's order differs from the order by ratio in which the rows are stored.
Json colour_group() {
  auto units = [] { return std::vector<Json>{make_unit(1, "Thùng", 24), make_unit(0, "Lon", 1)}; };
  return make_group("Nước ngọt", {make_classify({{{"key", "Màu"}, {"value", "Đỏ"}}}, units()),
                                  make_classify({{{"key", "Màu"}, {"value", "Xanh"}}}, units())});
}

TEST(ProductCreate, RowsPerClassifyAndUnitWithReplyAndEvent) {
  // The shop starts with 10 products, and category B has no count at all, which must be read as
  // zero.
  CatalogueDb db(Json{{"noUnitProduct", 10},
                  {"productCategories", {{{"id", "A"}, {"label", "a"}, {"count", 10}}, {{"id", "B"}, {"label", "b"}}}}});
  Json body = colour_group();
  // The shop has no category "unknown", so that id must be dropped from the rows and not cause a
  // refusal.
  body["categories"] = {"A", "B", "unknown"};
  // An id sent for a classify on creation is replaced by a generated one, as checked further down.
  body["productClassifies"][0]["classifyId"] = "given-by-client";
  // Index 1 is the base unit of the first classify. Only this classify tracks stock; the second
  // one shows that the setting is not shared across the group.
  Json& base = body["productClassifies"][0]["productUnits"][1];
  base["enableInventory"] = true;
  base["noInventory"] = 48;
  base["priceCost"] = 10000;

  auto reply = db.create(body);
  ASSERT_TRUE(reply) << reply.error().text();
  // The list of keys is compared in order, so moving a key in the reply fails the test as well.
  EXPECT_EQ(keys_of(*reply),
            (std::vector<std::string>{"rootProduct", "noUnitProduct", "productCategories", "mapSkuCodeToProductId"}));
  // Two classifies of two units make four rows: 10 + 4 = 14 products, A goes from 10 to 14 and B
  // from nothing to 4.
  EXPECT_EQ((*reply)["noUnitProduct"], 14);
  EXPECT_EQ((*reply)["productCategories"].dump(),
            R"([{"id":"A","label":"a","count":14},{"id":"B","label":"b","count":4}])");
  EXPECT_EQ(db.shop()["noUnitProduct"], 10) << "the handler leaves the shop row to the listener";

  const std::string group_id = (*reply)["rootProduct"]["groupId"];
  auto rows = db.group_rows(group_id);
  ASSERT_EQ(rows.size(), 4u);
  // Classifies follow the body's order, while units inside each are sorted by rising ratio, so
  // "Lon" precedes "Thùng".
  const char* expected[][2] = {{"Đỏ", "Lon"}, {"Đỏ", "Thùng"}, {"Xanh", "Lon"}, {"Xanh", "Thùng"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The position starts at 1 and runs on across classifies, so it is unique within the group.
    EXPECT_EQ(rows[i]["orderInGroup"], static_cast<int>(i + 1));
    EXPECT_EQ(rows[i]["properties"][0]["value"], expected[i][0]);
    EXPECT_EQ(rows[i]["unit"], expected[i][1]);
    // Each row carries the list of all classifies of the group, not just its own.
    EXPECT_EQ(rows[i]["classifies"].size(), 2u);
    EXPECT_EQ(rows[i]["pTaxId"], rows[i]["productId"]);
    EXPECT_EQ(rows[i]["categories"].dump(), R"(["A","B"])");
    EXPECT_EQ(rows[i]["slug"], "nuoc-ngot");
  }
  // Rows of one classify share a generated id and rows of different classifies do not.
  EXPECT_EQ(rows[0]["classifyId"], rows[1]["classifyId"]);
  EXPECT_NE(rows[0]["classifyId"], rows[2]["classifyId"]);
  EXPECT_NE(rows[0]["classifyId"], "given-by-client");
  EXPECT_EQ(rows[0]["classifies"][0]["classifyId"], rows[0]["classifyId"]);
  // Stock in the row's own unit, cost per row's unit.
  EXPECT_EQ(rows[0]["noInventory"], 48);
  // The body sends no priceImport, so it starts out equal to the cost.
  EXPECT_EQ(rows[0]["priceImport"], 10000);
  EXPECT_EQ(rows[1]["enableInventory"], true);
  // Stock and cost are given for the base unit and converted by ratio 24: 48 / 24 = 2 in stock,
  // and 10000 * 24 = 240000 as cost.
  EXPECT_EQ(rows[1]["noInventory"], 2);
  EXPECT_EQ(rows[1]["priceCost"], 240000);
  EXPECT_EQ(rows[1]["priceImport"], 240000);
  EXPECT_EQ(rows[2]["enableInventory"], false);
  // Shared defaults the body left out.
  EXPECT_EQ(rows[0]["vat"], -3);
  EXPECT_EQ(rows[0]["enableTax"], true);
  // The search text joins the name, the property value and the generated SKU, without accents and
  // in lower case; the unit name is not part of it. The length is its number of words.
  EXPECT_EQ(rows[0]["lengthSearch"], 4);  // nuoc ngot do SP0001
  EXPECT_EQ(rows[0]["textSearch"], "nuoc ngot do sp0001");

  const Json& sku_map = (*reply)["mapSkuCodeToProductId"];
  // All units came with a null skuCode, so codes are generated in row order, which is why SP0002
  // belongs to the second row.
  EXPECT_EQ(keys_of(sku_map), (std::vector<std::string>{"SP0001", "SP0002", "SP0003", "SP0004"}));
  EXPECT_EQ(sku_map["SP0002"], rows[1]["productId"]);

  // One event covers the whole group; its product list has the same order as the rows.
  ASSERT_EQ(recorded_events().size(), 1u);
  const ModuleEvent& event = recorded_events()[0];
  EXPECT_EQ(event.name, "Create_Group_Product");
  EXPECT_EQ(keys_of(event.payload), (std::vector<std::string>{"listProducts", "productCategories"}));
  EXPECT_EQ(event.payload["listProducts"].size(), 4u);
  EXPECT_EQ(event.payload["listProducts"][3]["productId"], rows[3]["productId"]);
  EXPECT_EQ(event.payload["productCategories"], (*reply)["productCategories"]);
}

TEST(ProductCreate, RefusalsLeaveNothingBehind) {
  using Edit = std::function<void(Json&)>;
  // The first unit of the first classify. That is the base unit for a body from make_simple_group,
  // but the larger unit for colour_group, whose cases therefore index the body directly.
  auto base = [](Json& b) -> Json& { return b["productClassifies"][0]["productUnits"][0]; };
  // An empty message is compared too, so those errors must carry no text. The edits capture base
  // by reference, which holds because the table and its loop live in the same scope.
  struct Case {
    const char* name;
    Json body;
    Edit edit;
    std::string code;
    std::string message;
  } cases[] = {
      {"same properties", colour_group(),
       [](Json& b) { b["productClassifies"][1]["properties"] = b["productClassifies"][0]["properties"]; },
       "DUPLICATE_PROPERTIES", ""},
      {"stock without tracking", make_simple_group("Bánh"), [&](Json& b) { base(b)["noInventory"] = 5; },
       "TRY_SET_INVENTORY_WHEN_DISABLE", ""},
      {"combo tracking stock", make_simple_group("Combo"),
       [&](Json& b) {
         // Type 4 is the combo kind, and only type 1 products may track stock of their own.
         base(b)["type"] = 4;
         base(b)["enableInventory"] = true;
       },
       "INVALID_DATA", "Chỉ sản phẩm loại đơn mới được bật quản lý tồn kho"},
      {"combo marked sold out", make_simple_group("Combo"),
       [&](Json& b) {
         // Stock tracking stays off here, since make_unit does not send enableInventory; the mark
         // is refused for the kind of product.
         base(b)["type"] = 4;
         base(b)["outOfStock"] = true;
       },
       "INVALID_DATA", "Sản phẩm không phải loại đơn thì không hỗ trợ đánh dấu hết hàng khi đã tắt quản lý tồn kho"},
      {"topping of two units", colour_group(),
       [](Json& b) { b["productClassifies"][0]["productUnits"][0]["isTopping"] = true; }, "INVALID_DATA",
       "Sản phẩm topping chỉ được phép có 1 đơn vị tính"},
      {"topping of two classifies",
       make_group("Trân châu", {make_classify({{{"key", "a"}, {"value", "1"}}}, {make_unit(0, "Phần", 1)}),
                                make_classify({{{"key", "a"}, {"value", "2"}}}, {make_unit(0, "Phần", 1)})}),
       [](Json& b) { b["productClassifies"][1]["productUnits"][0]["isTopping"] = true; }, "INVALID_DATA",
       "Sản phẩm topping chỉ được phép có 1 phân loại"},
      {"topping combo", make_simple_group("Trân châu"),
       [&](Json& b) {
         base(b)["isTopping"] = true;
         base(b)["type"] = 4;
       },
       "INVALID_DATA", "Sản phẩm topping không được là loại combo"},
      {"ingredient of two units", colour_group(),
       [](Json& b) { b["productClassifies"][0]["productUnits"][1]["isIngredient"] = true; }, "INVALID_DATA",
       "Sản phẩm nguyên liệu chỉ được phép có 1 đơn vị tính"},
      {"no base unit", make_group("x", {make_classify(Json::array(), {make_unit(1, "Hộp", 2)})}), [](Json&) {},
       "INVALID_UNIT", ""},
      {"same ratio", make_group("x", {make_classify(Json::array(), {make_unit(0, "Cái", 1), make_unit(1, "Hộp", 1)})}),
       [](Json&) {}, "DUPLICATE_UNIT_RATIO", ""},
      {"same typed sku in one request", colour_group(),
       [](Json& b) {
         // The two equal codes sit in different classifies and neither is stored yet, so a check
         // against the table alone would miss them.
         b["productClassifies"][0]["productUnits"][0]["skuCode"] = "X";
         b["productClassifies"][1]["productUnits"][1]["skuCode"] = "X";
       },
       "SAME_SKU_CODE", ""},
      {"failure in the last classify", colour_group(),
       [](Json& b) { b["productClassifies"][1]["productUnits"][0]["toppingIds"] = {"missing"}; }, "INVALID_TOPPINGS",
       ""},
  };
  // A new database for each case ties the zero count to that case. The case with a missing topping
  // fails in the second classify, after a valid first one, so rows written for the first would
  // show up in the count.
  for (Case& c : cases) {
    CatalogueDb db;
    c.edit(c.body);
    auto reply = db.create(c.body);
    EXPECT_EQ(error_code(reply), c.code) << c.name;
    EXPECT_EQ(error_message(reply), c.message) << c.name;
    // The empty filter counts retired rows as well, and -1 keeps a failed count from passing as
    // zero rows.
    auto count = count_rows_where(db.conn, "Products", {});
    EXPECT_EQ(count.value_or(-1), 0) << c.name;
    // An event raised for a refused group would make listeners act on products that do not exist.
    EXPECT_TRUE(recorded_events().empty()) << c.name;
  }

  CatalogueDb db;
  db.create_ok(make_simple_group("Sữa", {{"skuCode", "S1"}}));
  // Here the code clashes with a stored product and gives the same error as a clash inside one
  // request.
  EXPECT_EQ(error_code(db.create(make_simple_group("Khác", {{"skuCode", "S1"}}))), "SAME_SKU_CODE");
  // The refusal just before must not block the next create on the same connection.
  EXPECT_EQ(error_code(db.create(make_simple_group("Tên", {}))), "");
  // The session still names shop-1 after its row is gone; the refusal is told by its kind and not
  // by a code.
  ASSERT_TRUE(db.conn.exec("DELETE FROM Shops"));
  EXPECT_EQ(db.create(make_simple_group("Không shop")).error().kind(), ApiError::Kind::NotAuth);
}

TEST(ProductCreate, NameKeyComparesSlugsBehindTheChecksum) {
  CatalogueDb db;
  db.create_ok(make_simple_group("Cà Phê (Sữa)"));
  // Case, accents, punctuation and outer spaces do not count: all three spellings reduce to the
  // slug ca-phe-sua of the stored name.
  for (const char* taken : {"cà phê sữa", "CA PHE SUA", "  Cà phê, sữa! "})
    EXPECT_EQ(error_code(db.create(make_simple_group(taken))), "EXIST_PRODUCT_NAME") << taken;

  // Two names whose slugs differ but whose CRC-32 collide are two names.
  ASSERT_EQ(slug_checksum("xs4ibwwl"), slug_checksum("adwoqc8j"));
  // A check that relied on the checksum alone would refuse the second of these two names.
  Json first = db.create_ok(make_simple_group("xs4ibwwl"));
  Json second = db.create_ok(make_simple_group("adwoqc8j"));
  EXPECT_EQ(first["crcSlug"], second["crcSlug"]);
  // Two live products now share this checksum, so the slugs of all matches have to be compared and
  // not just the first one found.
  EXPECT_EQ(error_code(db.create(make_simple_group("XS4IBWWL"))), "EXIST_PRODUCT_NAME");

  // A retired product's name is free again; the update keeps its own name
  // but cannot take another group's.
  db.set_product(first["productId"], {{"active", false}});
  // The retired row keeps its slug, and the other live product still has the same checksum;
  // neither may block the name.
  EXPECT_EQ(error_code(db.create(make_simple_group("xs4ibwwl"))), "");
  // The name in this body is found in the table, but on the group being updated, which does not
  // count as taken.
  Json body = db.update_body_of(second["groupId"]);
  EXPECT_EQ(error_code(db.update(body)), "");
  // The spelling differs from the stored "Cà Phê (Sữa)" but the slug is the same. An update
  // reports this with a different code than a creation does.
  body["productName"] = "Cà phê sữa";
  EXPECT_EQ(error_code(db.update(body)), "SAME_PRODUCT_NAME_WITH_OTHER_PRODUCT");
}

TEST(ProductCreate, KindsToppingsAndIngredientCosts) {
  CatalogueDb db;
  // The costs set here feed the sums below: a costs 10000, b costs 4000 and plain costs 3000.
  const std::string a = db.create_ok(make_simple_group("Bột", {{"isIngredient", true}, {"priceCost", 10000}}))["productId"];
  const std::string b = db.create_ok(make_simple_group("Sữa", {{"isIngredient", true}, {"priceCost", 4000}}))["productId"];
  const std::string plain = db.create_ok(make_simple_group("Bánh", {{"priceCost", 3000}}))["productId"];
  const std::string topping =
      db.create_ok(make_simple_group("Trân châu", {{"isTopping", true}, {"toppingIds", {plain}}}))["productId"];
  // The list sent for the topping named a product that is no topping, yet the creation passed: a
  // topping's own list is dropped without being checked.
  EXPECT_EQ(db.product(topping)["toppingIds"].dump(), "[]");

  // An ingredient is stored as an ordinary product without lists.
  Json ingredient = db.create_ok(
      make_simple_group("Đường", {{"isIngredient", true}, {"type", 2}, {"toppingIds", {topping}}, {"ingredientIds", {a}}}));
  // The type 2 that was sent is overwritten with 1 and causes no refusal.
  EXPECT_EQ(ingredient["type"], 1);
  EXPECT_EQ(ingredient["toppingIds"].dump(), "[]");
  EXPECT_EQ(ingredient["ingredientIds"].dump(), "[]");
  // The default type 1 has no ingredients, so the list is dropped here too.
  EXPECT_EQ(db.create_ok(make_simple_group("Kẹo", {{"ingredientIds", {a}}}))["ingredientIds"].dump(), "[]");

  // The quantity for "c" has no matching entry in ingredientIds and must not be stored.
  Json made = db.create_ok(make_simple_group(
      "Bánh kem", {{"type", 2}, {"ingredientIds", {a, b}}, {"ingredientQuantities", {{a, 2}, {b, 0.5}, {"c", 1}}},
                   {"toppingIds", {topping}}}));
  // The cost is the sum of quantity times ingredient cost: 2 * 10000 + 0.5 * 4000 = 22000.
  EXPECT_EQ(made["priceCost"], 22000);
  EXPECT_EQ(made["ingredientQuantities"].dump(), Json({{a, 2}, {b, 0.5}}).dump());
  // A combo may hold an ordinary product and a type 2 product, whose computed cost counts like any
  // other: 2 * 3000 + 1 * 22000 = 28000.
  Json combo = db.create_ok(make_simple_group(
      "Combo", {{"type", 4}, {"ingredientIds", {plain, made["productId"]}},
                {"ingredientQuantities", {{plain, 2}, {made["productId"].get<std::string>(), 1}}}}));
  EXPECT_EQ(combo["priceCost"], 28000);
  // Type 3 is accepted without ingredients and costs 0; the table below shows that it is refused
  // with them.
  EXPECT_EQ(db.create_ok(make_simple_group("Loại ba", {{"type", 3}}))["priceCost"], 0);

  // The unit value is merged into the single base unit. Type 2 accepts only products marked as
  // ingredients, while type 4 refuses those as well as other combos. Each listed id needs a
  // quantity and may appear once, and a topping list may name only toppings, each once.
  struct Case {
    const char* name;
    Json unit;
    std::string code;
  } cases[] = {
      {"quantity missing", {{"type", 2}, {"ingredientIds", {a, b}}, {"ingredientQuantities", {{a, 2}}}}, "INVALID_DATA"},
      {"id twice", {{"type", 2}, {"ingredientIds", {a, a}}, {"ingredientQuantities", {{a, 1}}}}, "INVALID_DATA"},
      {"not an ingredient", {{"type", 2}, {"ingredientIds", {plain}}, {"ingredientQuantities", {{plain, 1}}}},
       "INVALID_INGREDIENTS"},
      {"no ingredients", {{"type", 2}}, "EMPTY_INGREDIENTS_OF_COMPLEX"},
      {"empty combo", {{"type", 4}}, "EMPTY_INGREDIENTS_OF_COMBO"},
      {"combo of an ingredient", {{"type", 4}, {"ingredientIds", {a}}, {"ingredientQuantities", {{a, 1}}}},
       "INVALID_INGREDIENTS"},
      {"combo in combo",
       {{"type", 4}, {"ingredientIds", {combo["productId"]}}, {"ingredientQuantities", {{combo["productId"].get<std::string>(), 1}}}},
       "INVALID_INGREDIENTS"},
      {"kind 3 with parts", {{"type", 3}, {"ingredientIds", {plain}}, {"ingredientQuantities", {{plain, 1}}}},
       "INVALID_INGREDIENTS"},
      {"topping twice", {{"toppingIds", {topping, topping}}}, "INVALID_TOPPINGS"},
      {"not a topping", {{"toppingIds", {plain}}}, "INVALID_TOPPINGS"},
  };
  // The case name makes each product name different, so a name clash cannot hide the expected
  // code.
  for (const Case& c : cases)
    EXPECT_EQ(error_code(db.create(make_simple_group(std::string("Thử ") + c.name, c.unit))), c.code) << c.name;

  // "Bánh kem" still lists b, but a retired ingredient cannot be taken into a new product.
  db.set_product(b, {{"active", false}});
  EXPECT_EQ(error_code(db.create(make_simple_group(
                "Bánh khác", {{"type", 2}, {"ingredientIds", {b}}, {"ingredientQuantities", {{b, 1}}}}))),
            "INVALID_INGREDIENTS");
}

TEST(ProductUpdate, RewritesRowsAddsUnitsAndRaisesTheEvent) {
  // The shop's counts are chosen freely and do not match its stored products; the update only adds
  // and subtracts its own changes.
  CatalogueDb db(Json{{"noUnitProduct", 7}, {"productCategories", {{{"id", "A"}, {"count", 16}}, {{"id", "B"}, {"count", 4}}}}});
  Json body = make_group("Bia", {make_classify(Json::array(), {make_unit(0, "Lon", 1), make_unit(1, "Lốc", 6)})});
  body["categories"] = {"A"};
  body["location"] = "Kệ 1";
  body["enableTax"] = false;
  body["productClassifies"][0]["productUnits"][0]["enableInventory"] = true;
  body["productClassifies"][0]["productUnits"][0]["noInventory"] = 24;
  body["productClassifies"][0]["productUnits"][0]["priceCost"] = 5000;
  const std::string group_id = db.create_ok(body)["groupId"];
  // Drops the event of the creation, so that the single event counted later is that of the update.
  recorded_events().clear();

  Json update = db.update_body_of(group_id);
  update["categories"] = {"B"};
  Json& units = update["productClassifies"][0]["productUnits"];
  // Without these keys the base unit's stock, cost and tracking flag have to come from its stored
  // row. The second unit still sends its own stored values.
  for (const char* key : {"noInventory", "priceCost", "enableInventory"}) units[0].erase(key);
  // Having no productId, this unit is added as a new row.
  units.push_back(make_unit(2, "Thùng", 12));
  auto reply = db.update(update);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(keys_of(*reply), (std::vector<std::string>{"noUnitProduct", "productCategories"}));
  // Only the added unit raises the product count, 7 + 1 = 8. Category A loses the two rows stored
  // under it, 16 - 2 = 14, and B gains all three rows of the updated group, 4 + 3 = 7.
  EXPECT_EQ((*reply)["noUnitProduct"], 8);
  EXPECT_EQ((*reply)["productCategories"].dump(), R"([{"id":"A","count":14},{"id":"B","count":7}])");

  auto rows = db.group_rows(group_id);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["unit"], "Thùng");
  // The stored base row holds 24, and the new unit's ratio is 12, so 24 / 12 = 2.
  EXPECT_EQ(rows[2]["noInventory"], 2);  // 24 base units from the stored base row
  // The stored base cost times the ratio: 5000 * 12 = 60000.
  EXPECT_EQ(rows[2]["priceCost"], 60000);
  EXPECT_EQ(rows[2]["priceImport"], 60000);
  EXPECT_EQ(rows[2]["enableInventory"], true);
  // Numbering goes on after SP0001 and SP0002, which the creation gave out.
  EXPECT_EQ(rows[2]["skuCode"], "SP0003");
  for (const Json& row : rows) {
    // The new row has no stored location to keep, so it is left out of this check. The tax flag
    // below is checked on it too, because that value is taken from the group.
    if (row["unit"] != "Thùng") {
      EXPECT_EQ(row["location"], "Kệ 1") << "a key the body leaves out keeps its stored value";
    }
    EXPECT_EQ(row["enableTax"], false) << "enableTax falls back to the stored group";
    EXPECT_EQ(row["categories"].dump(), R"(["B"])");
  }

  ASSERT_EQ(recorded_events().size(), 1u);
  const Json& payload = recorded_events()[0].payload;
  EXPECT_EQ(recorded_events()[0].name, "Update_Group_Product");
  EXPECT_EQ(keys_of(payload), (std::vector<std::string>{"productCategories", "rootProduct", "listNewProducts",
                                                        "arrayProductAndBodyUpdate", "employeeId", "shopId"}));
  // The event separates the added row from the two existing ones, which come as pairs of product
  // and changes.
  EXPECT_EQ(payload["listNewProducts"].size(), 1u);
  ASSERT_EQ(payload["arrayProductAndBodyUpdate"].size(), 2u);
  EXPECT_EQ(keys_of(payload["arrayProductAndBodyUpdate"][0]), (std::vector<std::string>{"body", "product"}));
  EXPECT_TRUE(payload["arrayProductAndBodyUpdate"][0]["body"].contains("textSearch"));
  // The root product in the event is the row from before the update, still in category A, while
  // the rows read above are already in B.
  EXPECT_EQ(payload["rootProduct"]["categories"].dump(), R"(["A"])");
}

TEST(ProductUpdate, RefusesBodiesThatDoNotMatchTheStoredGroup) {
  CatalogueDb db;
  Json body = make_group("Áo", {make_classify({{{"key", "Màu"}, {"value", "Đỏ"}}}, {make_unit(0, "Cái", 1), make_unit(1, "Hộp", 6)}),
                                make_classify({{{"key", "Màu"}, {"value", "Xanh"}}}, {make_unit(0, "Cái", 1)})});
  // Only the second classify tracks stock, which gives the cases below one unit with tracking on
  // and others with it off.
  body["productClassifies"][1]["productUnits"][0]["enableInventory"] = true;
  const std::string group_id = db.create_ok(body)["groupId"];
  const std::string other_group = db.create_ok(make_simple_group("Quần"))["groupId"];
  // This body names the stored rows and is the starting point of each case; the ids in it stay
  // valid because the refused updates change nothing.
  const Json stored = db.update_body_of(group_id);
  const std::string foreign_id = db.group_rows(other_group)[0]["productId"];

  using Edit = std::function<void(Json&)>;
  // Returns a reference into the body, so an edit can assign to the unit of classify c at position
  // u directly.
  auto unit = [](Json& b, int c, int u) -> Json& { return b["productClassifies"][c]["productUnits"][u]; };
  // A body must name each stored unit exactly once, in its own classify, with its ratio and unit
  // id unchanged. The unchanged case comes first and proves that the starting body is accepted, so
  // each later refusal is due to its edit.
  struct Case {
    const char* name;
    Edit edit;
    std::string code;
  } cases[] = {
      {"unchanged", [](Json&) {}, ""},
      {"unit left out", [](Json& b) { b["productClassifies"][0]["productUnits"].erase(1); }, "INVALID_DATA_UPDATE"},
      {"row named twice", [&](Json& b) { unit(b, 0, 1)["productId"] = unit(b, 0, 0)["productId"]; }, "INVALID_DATA_UPDATE"},
      {"row of another group", [&](Json& b) { unit(b, 0, 1)["productId"] = foreign_id; }, "INVALID_DATA_UPDATE"},
      {"row of another classify", [&](Json& b) { unit(b, 0, 0)["productId"] = unit(b, 1, 0)["productId"]; },
       "INVALID_DATA_UPDATE"},
      {"ratio changed", [&](Json& b) { unit(b, 0, 1)["ratioToBaseUnit"] = 12; }, "INVALID_DATA_UPDATE"},
      {"unit id changed", [&](Json& b) { unit(b, 0, 1)["unitId"] = 2; }, "INVALID_DATA_UPDATE"},
      {"unknown classify", [](Json& b) { b["productClassifies"][0]["classifyId"] = "nope"; }, "INVALID_DATA_UPDATE"},
      {"group gone", [](Json& b) { b["groupId"] = "nope"; }, "NOT_EXIST_PRODUCT"},
      {"stock switched off", [&](Json& b) { unit(b, 1, 0)["enableInventory"] = false; }, "CANNOT_CHANGE_ENABLE_INVENTORY"},
      {"stock while off", [&](Json& b) { unit(b, 0, 0)["noInventory"] = 5; }, "TRY_SET_INVENTORY_WHEN_DISABLE"},
      {"changed rent table invalid",
       [&](Json& b) { unit(b, 0, 0)["metaInfo"] = {{"priceRentTables", {{{"days", 0}, {"price", 1}}}}}; },
       "INVALID_DATA"},
      {"topping in two classifies", [&](Json& b) { unit(b, 1, 0)["isTopping"] = true; }, "INVALID_DATA"},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so an earlier edit cannot cause a later refusal.
    Json body_case = stored;
    c.edit(body_case);
    EXPECT_EQ(error_code(db.update(body_case)), c.code) << c.name;
  }

  // A new classify gets a fresh id; its units must be new.
  Json grown = stored;
  // Neither the classify nor its unit has an id, which marks both as new.
  grown["productClassifies"].push_back(make_classify({{{"key", "Màu"}, {"value", "Vàng"}}}, {make_unit(0, "Cái", 1)}));
  ASSERT_TRUE(db.update(grown));
  auto rows = db.group_rows(group_id);
  ASSERT_EQ(rows.size(), 4u);
  // The three stored rows keep their positions and the new one follows them.
  EXPECT_EQ(rows[3]["orderInGroup"], 4);
  // Existing rows are rewritten as well, since the list of classifies is kept on every row of the
  // group.
  EXPECT_EQ(rows[0]["classifies"].size(), 3u);
  EXPECT_EQ(rows[3]["classifies"][2]["classifyId"], rows[3]["classifyId"]);
}

TEST(ProductUpdate, CostChangesPropagateAndToppingsAndIngredientsKeepTheirRules) {
  CatalogueDb db;
  Json flour_body = make_group("Bột", {make_classify(Json::array(), {make_unit(0, "Gói", 1), make_unit(1, "Bao", 6)})});
  // Only the base unit gets a cost; the sack's follows from its ratio as 6 * 10000 = 60000.
  flour_body["productClassifies"][0]["productUnits"][0]["priceCost"] = 10000;
  const std::string flour_group = db.create_ok(flour_body)["groupId"];
  auto flour = db.group_rows(flour_group);
  const std::string pack = flour[0]["productId"], sack = flour[1]["productId"];
  const std::string cake = db.create_ok(make_simple_group(
      "Bánh", {{"type", 4}, {"ingredientIds", {pack, sack}}, {"ingredientQuantities", {{pack, 2}, {sack, 1}}}}))["productId"];
  // Two packs and one sack: 2 * 10000 + 60000 = 80000.
  EXPECT_EQ(db.product(cake)["priceCost"], 80000);

  Json body = db.update_body_of(flour_group);
  body["productClassifies"][0]["productUnits"][0]["priceCost"] = 12000;
  ASSERT_TRUE(db.update(body));
  // The body still sends the sack's old cost of 60000, but the base unit's cost decides: 6 * 12000
  // = 72000.
  EXPECT_EQ(db.product(sack)["priceCost"], 72000);
  // Both units changed and the combo uses both: each of two packs adds 2000 and the sack adds
  // 12000, which gives 96000, the same as 2 * 12000 + 72000.
  EXPECT_EQ(db.product(cake)["priceCost"], 80000 + 2 * 2000 + 12000);

  // A product used in a combo cannot become a combo itself.
  body = db.update_body_of(flour_group);
  // Leaving the sack out does not remove it: an update has to name every stored unit of the group.
  body["productClassifies"][0]["productUnits"].erase(1);
  EXPECT_EQ(error_code(db.update(body)), "INVALID_DATA_UPDATE");
  Json simple_body = db.update_body_of(db.product(cake)["groupId"]);
  Json to_combo = make_simple_group("Phần");
  const std::string part_group = db.create_ok(to_combo)["groupId"];
  const std::string part = db.group_rows(part_group)[0]["productId"];
  // The combo now holds the part, which is what makes the refusal below possible.
  simple_body["productClassifies"][0]["productUnits"][0]["ingredientIds"] = {pack, sack, part};
  simple_body["productClassifies"][0]["productUnits"][0]["ingredientQuantities"] = {{pack, 2}, {sack, 1}, {part, 1}};
  // Asserted, because the next refusal would prove nothing if the part were not in the combo.
  ASSERT_TRUE(db.update(simple_body));
  Json part_body = db.update_body_of(part_group);
  // Taken alone this is a valid combo, with an ordinary product and its quantity. It is refused
  // only because another combo holds the part.
  part_body["productClassifies"][0]["productUnits"][0]["type"] = 4;
  part_body["productClassifies"][0]["productUnits"][0]["ingredientIds"] = {pack};
  part_body["productClassifies"][0]["productUnits"][0]["ingredientQuantities"] = {{pack, 1}};
  EXPECT_EQ(error_code(db.update(part_body)), "COMBO_IN_COMBO");

  // A topping that stops being one leaves every topping list.
  const std::string topping_group = db.create_ok(make_simple_group("Phô mai", {{"isTopping", true}}))["groupId"];
  const std::string topping = db.group_rows(topping_group)[0]["productId"];
  const std::string pizza = db.create_ok(make_simple_group("Pizza", {{"toppingIds", {topping}}}))["productId"];
  Json topping_body = db.update_body_of(topping_group);
  // An update that keeps the mark must leave the lists that name this topping alone.
  ASSERT_TRUE(db.update(topping_body));
  EXPECT_EQ(db.product(pizza)["toppingIds"].dump(), Json({topping}).dump());
  // Clearing the mark reaches into another group: the pizza itself is not updated, yet its list
  // ends up empty.
  topping_body["productClassifies"][0]["productUnits"][0]["isTopping"] = false;
  ASSERT_TRUE(db.update(topping_body));
  EXPECT_EQ(db.product(pizza)["toppingIds"].dump(), "[]");

  // A stored ingredient keeps its mark and its kind.
  const std::string sugar_group = db.create_ok(make_simple_group("Đường", {{"isIngredient", true}}))["groupId"];
  Json sugar = db.update_body_of(sugar_group);
  // Leaving the key out counts as taking the mark away, so it is refused and not filled in from
  // the stored row.
  sugar["productClassifies"][0]["productUnits"][0].erase("isIngredient");
  EXPECT_EQ(error_message(db.update(sugar)), "Không được bỏ đánh dấu nguyên liệu của sản phẩm đang là nguyên liệu");
  // With the mark back, the changed type is the only thing left to refuse. A creation turns this
  // type into 1 instead, but an update reports it.
  sugar["productClassifies"][0]["productUnits"][0]["isIngredient"] = true;
  sugar["productClassifies"][0]["productUnits"][0]["type"] = 2;
  EXPECT_EQ(error_message(db.update(sugar)), "Sản phẩm nguyên liệu phải là sản phẩm loại đơn");
}

}  // namespace

namespace {

// The query plan details of a statement on the test database.
std::string query_plan(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  // With this prefix SQLite describes how it would run the statement and does not run it.
  auto stmt = conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
  EXPECT_TRUE(stmt) << sql;
  if (!stmt) return {};
  stmt->bind_all(params);
  // Each row of the plan is one step, with its readable detail in column 3 counted from zero. A
  // failed step ends the loop just as the last row does.
  std::string plan;
  while (stmt->step().value_or(false)) plan += stmt->text(3) + "\n";
  return plan;
}

std::string plan_of(DbConn& conn, const std::vector<StoreFilter>& filters) {
  // The condition is built from filters by the store's own function, so a change in the SQL it
  // writes can show up as a lost index here.
  WhereClause where = build_where_clause(lookup_model("Products"), filters);
  return query_plan(conn, "SELECT \"productId\" FROM \"Products\"" + where.sql, where.params);
}

TEST(ProductQueries, CatalogueLookupsUseIndexes) {
  // No products are stored; the plans are worked out from the tables and indexes of the schema.
  CatalogueDb db;
  const Json shop = db.session.shopId;
  std::string plan = plan_of(db.conn, {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", shop),
                                       StoreFilter::Eq("crcSlug", slug_checksum("ca-phe"))});
  // Looking for the index name alone leaves room for other wording in the plan, which is printed
  // when the check fails.
  EXPECT_NE(plan.find("Products_shopId_active_crcSlug"), std::string::npos) << plan;

  // The SKU checks: a point lookup per code, and a walk down the codes by
  // length and text that needs no sort.
  plan = query_plan(db.conn, std::string(kSkuCodeTakenSql), {std::string("shop-1"), std::string("SP0001")});
  // All three columns must be matched by equality, and a covering index answers the query without
  // reading the product rows.
  EXPECT_NE(plan.find("USING COVERING INDEX Products_shopId_active_skuCode (shopId=? AND active=? AND skuCode=?)"),
            std::string::npos)
      << plan;
  plan = query_plan(db.conn, std::string(kHighestSkuCodeSql), {std::string("shop-1")});
  EXPECT_NE(plan.find("INDEX Products_shopId_active_skuLength (shopId=? AND active=?)"), std::string::npos) << plan;
  // SQLite reports a temporary B-tree when it has to sort; its absence shows that the index
  // already delivers the codes in order.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;

  // A group's rows.
  plan = plan_of(db.conn,
                 {StoreFilter::Eq("active", true), StoreFilter::Eq("groupId", "g"), StoreFilter::Eq("shopId", shop)});
  // A group's rows are found by shop and group, not by going through the whole shop.
  EXPECT_NE(plan.find("Products_shopId_groupId"), std::string::npos) << plan;

  // Products holding an ingredient or a topping: the side table's value
  // index, then the rows by key.
  const std::vector<SqlValue> two = {std::string("a"), std::string("b")};
  // The number passed in sets how many values the statement expects, so it must equal the size of
  // the list bound to it.
  plan = query_plan(db.conn, product_ids_holding_any_sql("ingredientIds", 2), two);
  EXPECT_NE(plan.find("Products_ingredientIds_value"), std::string::npos) << plan;
  plan = query_plan(db.conn, product_ids_holding_any_sql("toppingIds", 2), two);
  EXPECT_NE(plan.find("Products_toppingIds_value"), std::string::npos) << plan;
  plan = plan_of(db.conn, {StoreFilter::Eq("shopId", shop), StoreFilter::Eq("active", true),
                           StoreFilter::In("productId", {"a", "b"})});
  // The rows are looked up by their key, once per id, and not picked out of all live products of
  // the shop.
  EXPECT_NE(plan.find("(productId=?)"), std::string::npos) << plan;
}

}  // namespace
