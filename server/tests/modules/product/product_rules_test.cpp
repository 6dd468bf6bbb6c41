// The product catalogue's pure rules: the group body check, the name key,
// body normalisation, unit rules, SKU generation and category counts.
#include <gtest/gtest.h>

#include <functional>

#include "modules/product/group_body.hpp"
#include "modules/product/group_fields.hpp"
#include "modules/product/name_key.hpp"
#include "modules/product/product_rows.hpp"
#include "text/json_fields.hpp"
#include "modules/product/sku.hpp"
#include "modules/product/units.hpp"
#include "../product/product_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// A body that passes the create check as it stands, so each case below fails or passes because of
// its one edit. It has no groupId, which an update requires.
Json two_unit_group() {
  return make_group("Nước ngọt", {make_classify(Json::array(), {make_unit(0, "Lon", 1), make_unit(1, "Thùng", 24)})});
}

// Takes the body by value because the validator edits it in place, for example by dropping unknown
// unit keys; the caller's body stays as it was. The answer is "ok", the bare code, or "code:
// message" when the error has a message.
std::string check(Json body, bool is_update = false) {
  auto r = validate_product_group_body(body, is_update);
  if (r) return "ok";
  return r.error().message().empty() ? r.error().code() : r.error().code() + ": " + r.error().message();
}

TEST(ProductGroupBody, ShapeRulesAnswerValidateOrTheUnitLimit) {
  using Edit = std::function<void(Json&)>;
  // The explicit reference return type is needed: a plain lambda would return a copy, and the
  // edits made through it would never reach the body.
  auto unit = [](Json& b) -> Json& { return b["productClassifies"][0]["productUnits"][0]; };
  const std::string many = "INVALID_DATA: Mỗi lần chỉ được tạo hoặc cập nhật tối đa 150 đơn vị sản phẩm";
  // Each of these characters takes several bytes in UTF-8, so the name passes only if the limit of
  // 250 counts characters and not bytes.
  const std::string viet250 = [] {
    std::string s;
    for (int i = 0; i < 250; ++i) s += "ệ";
    return s;
  }();
  // Each case applies one edit to a valid body. The name is trimmed before it is measured: 2 + 250
  // + 1 characters with outer spaces still pass, and a name of spaces alone counts as empty.
  // Numbers are not read from text anywhere, and type must be an integer, so 2.0 is refused
  // although unitId 1.0 is accepted.
  struct Case {
    const char* name;
    Edit edit;
    std::string expected;
  } cases[] = {
      {"valid", [](Json&) {}, "ok"},
      {"name of spaces", [](Json& b) { b["productName"] = "   "; }, "validate"},
      {"250 chars plus spaces", [](Json& b) { b["productName"] = "  " + std::string(250, 'a') + " "; }, "ok"},
      {"251 chars", [](Json& b) { b["productName"] = std::string(251, 'a'); }, "validate"},
      {"250 multibyte chars", [&](Json& b) { b["productName"] = viet250; }, "ok"},
      {"images missing", [](Json& b) { b.erase("images"); }, "validate"},
      {"image number", [](Json& b) { b["images"] = {1}; }, "validate"},
      {"videos number", [](Json& b) { b["videos"] = {"a", 2}; }, "validate"},
      {"description missing", [](Json& b) { b.erase("description"); }, "validate"},
      {"categories of numbers", [](Json& b) { b["categories"] = {1, 2}; }, "ok"},
      {"enableTax text", [](Json& b) { b["enableTax"] = "true"; }, "validate"},
      {"151 classifies",
       [](Json& b) {
         // The classify is copied out first because the next line replaces the array it lives in.
         // The 151 copies hold 302 units, yet the answer is the plain validate code, so the limit
         // on classifies is applied before the one on units.
         Json c = b["productClassifies"][0];
         b["productClassifies"] = Json::array();
         for (int i = 0; i < 151; ++i) b["productClassifies"].push_back(c);
       },
       "validate"},
      {"property without value", [](Json& b) { b["productClassifies"][0]["properties"] = {{{"key", "Màu"}}}; }, "validate"},
      {"property numeric value",
       [](Json& b) { b["productClassifies"][0]["properties"] = {{{"key", "Size"}, {"value", 3}}}; }, "validate"},
      {"unitId 1.0", [&](Json& b) { unit(b)["unitId"] = 1.0; }, "ok"},
      {"unitId -1", [&](Json& b) { unit(b)["unitId"] = -1; }, "validate"},
      {"unitId 0.5", [&](Json& b) { unit(b)["unitId"] = 0.5; }, "validate"},
      {"ratio 0", [&](Json& b) { unit(b)["ratioToBaseUnit"] = 0; }, "validate"},
      {"price as text", [&](Json& b) { unit(b)["price"] = "10000"; }, "validate"},
      {"type 4", [&](Json& b) { unit(b)["type"] = 4; }, "ok"},
      {"type 5", [&](Json& b) { unit(b)["type"] = 5; }, "validate"},
      {"type 2.0", [&](Json& b) { unit(b)["type"] = 2.0; }, "validate"},
      {"50 toppings", [&](Json& b) { unit(b)["toppingIds"] = Json(std::vector<std::string>(50, "t")); }, "ok"},
      {"51 toppings", [&](Json& b) { unit(b)["toppingIds"] = Json(std::vector<std::string>(51, "t")); }, "validate"},
      {"topping id number", [&](Json& b) { unit(b)["toppingIds"] = {"t", 1}; }, "validate"},
      {"quantities missing", [&](Json& b) { unit(b).erase("ingredientQuantities"); }, "validate"},
      {"quantity 0", [&](Json& b) { unit(b)["ingredientQuantities"] = {{"a", 0}}; }, "validate"},
      {"quantity text", [&](Json& b) { unit(b)["ingredientQuantities"] = {{"a", "2"}}; }, "validate"},
      {"quantity 2", [&](Json& b) { unit(b)["ingredientQuantities"] = {{"a", 2}}; }, "ok"},
      {"rent table rising",
       [&](Json& b) {
         // Both days and price must rise from one entry to the next: 1 to 3 days and 100000 to
         // 250000 here.
         unit(b)["metaInfo"] = {{"priceRentTables", {{{"days", 1}, {"price", 100000}}, {{"days", 3}, {"price", 250000}}}}};
       },
       "ok"},
      {"rent table equal days",
       [&](Json& b) {
         // The price rises from 1 to 2, so the equal days alone cause the refusal.
         unit(b)["metaInfo"] = {{"priceRentTables", {{{"days", 2}, {"price", 1}}, {{"days", 2}, {"price", 2}}}}};
       },
       "validate"},
      {"rent table falling price",
       [&](Json& b) {
         // The days rise from 1 to 2, so the fall in price from 5 to 4 alone causes the refusal.
         unit(b)["metaInfo"] = {{"priceRentTables", {{{"days", 1}, {"price", 5}}, {{"days", 2}, {"price", 4}}}}};
       },
       "validate"},
      {"rent days 1.5", [&](Json& b) { unit(b)["metaInfo"] = {{"priceRentTables", {{{"days", 1.5}, {"price", 5}}}}}; },
       "validate"},
      {"16 classifies of 10 units",
       [](Json& b) {
         // 16 classifies of 10 units make 160, above the limit of 150 for the whole body, though
         // neither number is too high by itself. This is the one case that answers with a message.
         std::vector<Json> units;
         for (int u = 0; u < 10; ++u) units.push_back(make_unit(u, "u" + std::to_string(u), u + 1));
         b["productClassifies"] = Json::array();
         for (int c = 0; c < 16; ++c)
           b["productClassifies"].push_back(make_classify({{{"key", "n"}, {"value", std::to_string(c)}}}, units));
       },
       many},
  };
  for (const Case& c : cases) {
    Json body = two_unit_group();
    c.edit(body);
    EXPECT_EQ(check(body), c.expected) << c.name;
  }

  // Update needs a text groupId and leaves rent tables to the update itself;
  // unknown unit keys go, productId stays only on update.
  Json body = two_unit_group();
  // The same body that is valid for a create is refused here, because it has no groupId yet.
  EXPECT_EQ(check(body, true), "validate");
  body["groupId"] = "g";
  body["productClassifies"][0]["productUnits"][0]["metaInfo"] = {{"priceRentTables", "bad"}};
  body["productClassifies"][0]["productUnits"][0]["productId"] = "p1";
  body["productClassifies"][0]["productUnits"][0]["colour"] = "red";
  Json copy = body;
  EXPECT_EQ(check(body, true), "ok");
  // Called directly on the copy, not through check, so that what the validator leaves in the body
  // can be looked at.
  ASSERT_TRUE(validate_product_group_body(copy, true));
  EXPECT_EQ(copy["productClassifies"][0]["productUnits"][0].value("productId", ""), "p1");
  EXPECT_FALSE(copy["productClassifies"][0]["productUnits"][0].contains("colour"));
  // The same productId on a create must be dropped, so a caller cannot choose the id of a new
  // product.
  copy = two_unit_group();
  copy["productClassifies"][0]["productUnits"][0]["productId"] = "p1";
  ASSERT_TRUE(validate_product_group_body(copy, false));
  EXPECT_FALSE(copy["productClassifies"][0]["productUnits"][0].contains("productId"));
}

TEST(ProductNameKey, SlugAndChecksum) {
  // Spaces become hyphens one for one, but runs of hyphens are collapsed only where the name
  // itself had them: "a - b" gives "a---b", while "a---b" gives "a-b". A slug passed through again
  // may therefore change. Underscores, tabs, plus signs and round brackets vanish, square brackets
  // stay, and Ñ is lowered but keeps its mark.
  const std::pair<const char*, const char*> slugs[] = {
      {"Cà phê sữa đá", "ca-phe-sua-da"}, {"ĐẶC BIỆT", "dac-biet"},     {"Phở bò (tái)", "pho-bo-tai"},
      {"Bánh mì_ốp la", "banh-miop-la"},  {"Kem 100% (hộp)", "kem-100-hop"}, {"Sữa + đường", "sua--duong"},
      {"A [B]", "a-[b]"},                 {"Áo thun  Nữ", "ao-thun--nu"}, {"a - b", "a---b"},
      {"a---b", "a-b"},                   {"-ab-", "ab"},                {"Ñ", "ñ"},
      {"a\tb", "ab"},                     {"e\xCC\x81", "e"},           {"", ""}};
  for (const auto& [name, slug] : slugs) EXPECT_EQ(product_name_slug(name), slug) << name;
  // The standard CRC-32 check value of this text is 3421780262; kept as a signed 32-bit number it
  // is 3421780262 - 4294967296 = -873187034. Stored checksums depend on this sign.
  EXPECT_EQ(slug_checksum("123456789"), -873187034);
  EXPECT_EQ(slug_checksum(""), 0);
  // Two different slugs with one checksum: the lookup must compare slugs.
  EXPECT_EQ(slug_checksum("xs4ibwwl"), slug_checksum("adwoqc8j"));
}

TEST(ProductGroupFields, PropertiesUnitsCategoriesAndSharedFields) {
  // One property for each form an id can arrive in: padded digits become 7, a fraction stays,
  // other text becomes 0, true becomes 1 and null removes the member. Members other than key,
  // value and id are dropped.
  Json body = make_group("x", {make_classify({{{"key", "Size"}, {"value", "L"}, {"id", " 7 "}, {"extra", 1}},
                                              {{"key", "A"}, {"value", "B"}, {"id", 2.5}},
                                              {{"key", "C"}, {"value", "D"}, {"id", "x"}},
                                              {{"key", "E"}, {"value", "F"}, {"id", true}},
                                              {{"key", "G"}, {"value", "H"}, {"id", nullptr}},
                                              {{"key", "I"}, {"value", "J"}, {"id", 1e16}}},
                                             {})});
  normalize_classify_properties(body);
  const Json& p = body["productClassifies"][0]["properties"];
  EXPECT_EQ(p[0].dump(), R"({"key":"Size","value":"L","id":7})");
  EXPECT_EQ(p[1]["id"].dump(), "2.5");
  EXPECT_EQ(p[2]["id"].dump(), "0");
  EXPECT_EQ(p[3]["id"].dump(), "1");
  EXPECT_FALSE(p[4].contains("id"));
  // A whole number as large as 1e16, above 2^53, is not turned into an integer.
  EXPECT_TRUE(p[5]["id"].is_number_float());

  auto props = [](std::vector<std::pair<std::string, std::string>> pairs) {
    Json list = Json::array();
    for (auto& [k, v] : pairs) list.push_back({{"key", k}, {"value", v}});
    return make_classify(list, {});
  };
  // The same pairs in another order are one set.
  EXPECT_EQ(count_distinct_property_sets(Json{props({{"Màu", "Đỏ"}, {"Size", "L"}}), props({{"Size", "L"}, {"Màu", "Đỏ"}})}), 1u);
  // A repeated pair is not folded away, so one pair and the same pair twice count as two different
  // sets.
  EXPECT_EQ(count_distinct_property_sets(Json{props({{"Màu", "Đỏ"}}), props({{"Màu", "Đỏ"}, {"Màu", "Đỏ"}})}), 2u);
  EXPECT_EQ(count_distinct_property_sets(Json{props({}), props({})}), 1u);

  // Category ids may be text or numbers, and the known ones come back in the body's order with
  // their own type. Without a shop list, given as a null pointer, nothing is known and the result
  // is empty.
  const Json shop_categories = {{{"id", "c1"}}, {{"id", 5}}};
  const Json body_categories = {"c1", 5, "zz"};
  EXPECT_EQ(filter_known_categories(&shop_categories, &body_categories).dump(), R"(["c1",5])");
  EXPECT_EQ(filter_known_categories(nullptr, &body_categories).dump(), "[]");

  // Id 2 appears twice and out of order. The first occurrence wins, so Hộp with ratio 10 is kept
  // and Thùng with 20 is dropped, and the result is sorted by id.
  Json classify = make_classify(Json::array(), {make_unit(0, "Cái", 1), make_unit(2, "Hộp", 10), make_unit(1, "Lốc", 4),
                                                make_unit(2, "Thùng", 20)});
  EXPECT_EQ(build_classify_units(classify).dump(),
            R"([{"id":0,"label":"Cái","ratio":1},{"id":1,"label":"Lốc","ratio":4},{"id":2,"label":"Hộp","ratio":10}])");

  // Optional shared keys absent from the body are not written; null is.
  Json group = make_simple_group("  Trà  ");
  group["vat"] = nullptr;
  Json fields = build_group_common_fields(group, trimmed_product_name(group), Json::array(), true);
  // Runs after the fields are built, since it decides by looking at the body which optional ones
  // to take out again. The explicit null for vat must survive, because null and absent mean
  // different things here.
  drop_absent_optional_fields(fields, group);
  EXPECT_EQ(keys_of(fields), (std::vector<std::string>{"productName", "slug", "crcSlug", "images", "description", "vat",
                                                       "publicOnWeb", "enableTax", "categories"}));
  EXPECT_EQ(fields["productName"], "Trà");
  EXPECT_TRUE(fields["vat"].is_null());

  EXPECT_EQ(json_text_whole_as_integer(Json(2.0)), "2");
  EXPECT_EQ(json_text_whole_as_integer(Json(2.5)), "2.5");
  EXPECT_EQ(json_text_whole_as_integer(Json()), "null");
  // A blank text still counts as one word, so the result is not 0 for such input.
  EXPECT_EQ(count_search_words("  \t "), 1);
  // The no-break space and the tab separate words just like a plain space, and a run of them
  // separates only once.
  EXPECT_EQ(count_search_words("a \u00a0 b\tc"), 3);
  const Json values = {{{"value", "Đỏ"}}, {{"value", nullptr}}, {{"value", "L"}}};
  // A null value joins as an empty text but keeps its separators, which leaves two spaces between
  // the outer values.
  EXPECT_EQ(join_property_values(&values), "Đỏ  L");
  // Strict equality tells an integer from a float, unlike the unit id and ratio checks, where 1
  // and 1.0 are the same.
  EXPECT_FALSE(json_strictly_equal(Json(1), Json(1.0)));
  const Json text_digits = "123", number = 123, null_value;
  EXPECT_TRUE(json_values_differ(&text_digits, &number));
  // A null pointer stands for an absent member and counts as equal to a JSON null.
  EXPECT_FALSE(json_values_differ(nullptr, &null_value));
}

TEST(ProductUnits, ListChecksAndStockFields) {
  auto units = [](std::vector<Json> list) { return Json(std::move(list)); };
  // A list without unit id 0 has no base unit and is refused.
  EXPECT_EQ(error_code(check_unit_list(units({make_unit(1, "Hộp", 2)}))), "INVALID_UNIT");
  // Ids are compared by value: 1 and 1.0 are a duplicate, even though the names and ratios differ.
  EXPECT_EQ(error_code(check_unit_list(units({make_unit(0, "a", 1), make_unit(1, "b", 2), make_unit(1.0, "c", 3)}))),
            "INVALID_UNIT");
  EXPECT_EQ(error_code(check_unit_list(units({make_unit(0, "a", 1), make_unit(1, "a", 2)}))), "INVALID_UNIT");
  Json nameless = units({make_unit(0, "a", 1), make_unit(1, "b", 2)});
  // One name is null and the other is removed altogether, so the check must cope with both forms.
  nameless[0]["unit"] = nullptr;
  nameless[1].erase("unit");
  EXPECT_EQ(error_code(check_unit_list(nameless)), "INVALID_UNIT");
  // The base unit comes second and its id is the float 0.0; neither its place nor its number type
  // may matter.
  Json base_as_float = units({make_unit(1, "b", 2), make_unit(0, "a", 1)});
  base_as_float[1]["unitId"] = 0.0;
  EXPECT_EQ(error_code(check_unit_list(base_as_float)), "");
  EXPECT_EQ(error_code(check_unit_ratios_unique(Json{{{"ratio", 1}}, {{"ratio", 6}}, {{"ratio", 24}}})), "");
  EXPECT_EQ(error_code(check_unit_ratios_unique(Json{{{"ratio", 6}}, {{"ratio", 6.0}}})), "DUPLICATE_UNIT_RATIO");

  Json sorted = units({make_unit(2, "c", 3), make_unit(0, "a", 1), make_unit(1, "b", 2)});
  sort_units_by_unit_id(sorted);
  EXPECT_EQ(sorted[0]["unit"], "a");
  EXPECT_EQ(sorted[2]["unit"], "c");

  BaseStock base;
  base.enableInventory = true;
  base.noInventory = 25;
  base.valueWarningInventory = 5;
  base.priceCost = 12000;
  Json row = Json::object();
  // Stock is kept in base units, so quantities are divided by the ratio and the cost is
  // multiplied: 25 / 10 = 2.5, 5 / 10 = 0.5 and 12000 * 10 = 120000.
  set_unit_stock_fields(row, 10, base);
  EXPECT_EQ(row.dump(),
            R"({"enableInventory":true,"outOfStock":false,"noInventory":2.5,"noStoreNotSale":0,)"
            R"("valueWarningInventory":0.5,"priceCost":120000})");
  // The same row is written again with ratio 5, which overwrites the earlier values. 25 / 5 and 5
  // / 5 are whole and must be written as 5 and 1, without a decimal part.
  set_unit_stock_fields(row, 5, base);
  EXPECT_EQ(row["noInventory"].dump(), "5");
  EXPECT_EQ(row["valueWarningInventory"].dump(), "1");

  // Where both objects have a key the second one wins, but the key keeps its place from the first.
  Json merged = merge_object_fields_in_products(Json{{"groupId", "mine"}, {"price", 1}}, Json{{"groupId", "g"}, {"x", 2}});
  EXPECT_EQ(merged.dump(), R"({"groupId":"g","price":1,"x":2})");
}

TEST(ProductCategories, CountsMoveAndNeverGoBelowZero) {
  // B has no count at all and must be taken as 0.
  Json shop = {{"productCategories", {{{"id", "A"}, {"label", "a"}, {"count", 10}}, {{"id", "B"}, {"label", "b"}}}}};
  auto counts = [](const Json& categories) {
    std::vector<std::string> out;
    for (const Json& c : categories) out.push_back(c.value("count", Json()).dump());
    return out;
  };
  const Json none = Json::array();
  // The last two arguments are the rows leaving the old categories and the rows joining the new
  // ones: A gives 10 + 6 = 16 and B gives 0 + 6 = 6.
  EXPECT_EQ(counts(adjust_category_counts(&none, Json{"A", "B"}, shop, 0, 6)), (std::vector<std::string>{"16", "6"}));

  shop["productCategories"] = {{{"id", "A"}, {"count", 16}}, {{"id", "B"}, {"count", 4}}};
  const Json a = {"A"};
  const Json ab = {"A", "B"};
  // A move from A to B: 16 - 6 = 10 and 4 + 6 = 10.
  EXPECT_EQ(counts(adjust_category_counts(&a, Json{"B"}, shop, 6, 6)), (std::vector<std::string>{"10", "10"}));
  // The same categories in another order cancel out, so both counts stay.
  EXPECT_EQ(counts(adjust_category_counts(&ab, Json{"B", "A"}, shop, 6, 6)), (std::vector<std::string>{"16", "4"}));
  // A group that stays in A but grows from 6 rows to 8 gives 16 - 6 + 8 = 18; B is not touched.
  EXPECT_EQ(counts(adjust_category_counts(&a, Json{"A"}, shop, 6, 8)), (std::vector<std::string>{"18", "4"}));
  // A count that has drifted below the rows removed stops at 0.
  shop["productCategories"] = {{{"id", "A"}, {"count", 2}}};
  EXPECT_EQ(counts(adjust_category_counts(&a, Json::array(), shop, 3, 0)), (std::vector<std::string>{"0"}));
  // An unknown category changes nothing; a non-list keeps the categories.
  const Json unknown = {"Z"}, not_a_list = "x";
  EXPECT_EQ(counts(adjust_category_counts(&unknown, Json::array(), shop, 3, 0)), (std::vector<std::string>{"2"}));
  EXPECT_EQ(counts(adjust_category_counts(&not_a_list, Json::array(), shop, 0, 0)), (std::vector<std::string>{"2"}));
}

TEST(ProductSkuCodes, GeneratedCodesContinueTheHighestAndSkipCodesInUse) {
  // The increment works on the digits as text, so leading zeros are kept and a carry past the
  // first digit makes the text longer.
  EXPECT_EQ(increment_decimal_text("0099"), "0100");
  EXPECT_EQ(increment_decimal_text("9999"), "10000");

  // Retired codes do not raise the counter: with SP0050 retired the next code after SP0012 is
  // SP0013. Codes typed in the request are taken into account before any is generated, so beside a
  // stored 123456 and a typed 123457 the open row gets 123458 although it comes first.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> stored;  // code, live
    // An empty text asks for a generated code just as null does.
    std::vector<Json> typed;                           // per row: code or null
    std::vector<std::string> expected;                 // codes after assignment
  } cases[] = {
      {"new shop", {}, {nullptr, nullptr, nullptr}, {"SP0001", "SP0002", "SP0003"}},
      {"continues the highest live code",
       {{"SP0007", true}, {"SP0012", true}, {"SP0050", false}, {"ABC123456", true}, {"PS12S", true}},
       {nullptr},
       {"SP0013"}},
      {"typed SP code raises the counter", {}, {"SP0200", nullptr, ""}, {"SP0200", "SP0201", "SP0202"}},
      {"width grows", {{"SP9999", true}}, {nullptr, nullptr}, {"SP10000", "SP10001"}},
      // Longest first, then by bytes; longer codes of other characters (a
      // lower-case letter too) and retired ones are passed over.
      {"longest, then greatest",
       {{"SP9999", true}, {"SP10000", true}, {"SS9999", true}, {"SP123456", false}, {"sp123456", true},
        {"SP-123456", true}},
       {nullptr},
       {"SP10001"}},
      {"digits only", {{"SP0012", true}, {"1234567", true}}, {nullptr}, {"1234568"}},
      {"no digits", {{"SP", true}}, {nullptr}, {"SP1"}},
      // The generated code is never one the request types or the store holds.
      {"skips a typed code", {{"123456", true}}, {nullptr, "123457"}, {"123458", "123457"}},
      {"skips a stored code outside the candidates", {{"SPZZZZ10", true}}, {"SPZZZZ9", nullptr}, {"SPZZZZ9", "SPZZZZ11"}},
  };
  for (const Case& c : cases) {
    CatalogueDb db;
    for (const auto& [code, live] : c.stored)
      ASSERT_TRUE(insert_row(db.conn, "Products", {{"shopId", db.session.shopId}, {"skuCode", code}, {"active", live}}));
    // Another shop's higher code is present in every case; if the lookup ignored the shop, the new
    // shop would continue from SP9001 instead of starting at SP0001.
    ASSERT_TRUE(insert_row(db.conn, "Products", {{"shopId", "other-shop"}, {"skuCode", "SP9000"}}));
    std::vector<Json> rows;
    for (const Json& code : c.typed) rows.push_back({{"skuCode", code}});
    // Pointers are taken only after the vector is full, since a later push_back could move the
    // rows and leave them dangling. The codes are written into the rows through these pointers.
    std::vector<Json*> refs;
    for (Json& row : rows) refs.push_back(&row);
    ShopSkuCodes codes(db.conn, db.session.shopId);
    ASSERT_TRUE(assign_sku_codes(codes, refs)) << c.name;
    std::vector<std::string> got;
    for (const Json& row : rows) got.push_back(row["skuCode"]);
    EXPECT_EQ(got, c.expected) << c.name;
  }

  CatalogueDb db;
  ASSERT_TRUE(insert_row(db.conn, "Products", {{"shopId", db.session.shopId}, {"skuCode", "SP0001"}}));
  ASSERT_TRUE(insert_row(db.conn, "Products", {{"shopId", db.session.shopId}, {"skuCode", "OLD"}, {"active", false}}));
  ShopSkuCodes codes(db.conn, db.session.shopId);
  const Json live_code = "SP0001", retired_code = "OLD";
  EXPECT_EQ(error_code(check_sku_code_free(codes, &live_code)), "SAME_SKU_CODE");
  // A code held only by a retired product may be used again.
  EXPECT_EQ(error_code(check_sku_code_free(codes, &retired_code)), "");
  std::vector<Json> twice = {{{"skuCode", "X1"}}, {{"skuCode", "X1"}}};
  std::vector<Json*> refs = {&twice[0], &twice[1]};
  // X1 is not stored anywhere, so the refusal comes from the repeat within the request itself.
  EXPECT_EQ(error_code(assign_sku_codes(codes, refs)), "SAME_SKU_CODE");
}

}  // namespace
