// The product import's pure parts: the number, wholesale and rent-table
// rules of import cells, the row message, the product row parser over a
// sheet built in memory, and the grouping of rows into classifies and units.
#include <gtest/gtest.h>

#include "modules/excel_import/group_order.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/excel_import/product_groups.hpp"
#include "modules/excel_import/product_sheet.hpp"
#include "text/number_text.hpp"

using namespace mirel;

namespace {

const std::string kNumberMsg(kImportNumberMessage);
const std::string kWholeMsg(kImportWholeNumberMessage);

Cell product_text_cell(std::string text) {
  Cell c;
  c.kind = CellKind::Text;
  c.text = std::move(text);
  return c;
}

// A product sheet: the header row of `keys` (their table texts, from column
// 1), then one row per entry, cells by column from 1 ("" leaves it empty).
ImportSheet product_sheet_of(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
  ImportSheet sheet;
  sheet.name = "Sản phẩm";
  auto add_row = [&](std::uint32_t r, const std::vector<std::string>& cells) {
    for (std::uint32_t c = 0; c < cells.size(); ++c)
      if (!cells[c].empty()) sheet.cells.add(r, c, product_text_cell(cells[c]));
  };
  add_row(0, headers);
  for (std::uint32_t r = 0; r < rows.size(); ++r) add_row(r + 1, rows[r]);
  sheet.cells.finish();
  return sheet;
}

const std::vector<std::string> kRuleHeaders = {"STT", "Tên sản phẩm", "Giá bán", "Thuộc tính", "Sản phẩm \nthành phần",
                                               "Mã SKU", "Đơn vị", "Hệ số \nđơn vị", "Đơn vị \ncơ bản",
                                               "Loại \nsản phẩm"};

TEST(ImportCellRules, ParseCellNumber) {
  const std::tuple<std::string, bool, std::variant<double, std::string>> cases[] = {
      {" 42 ", true, 42.0},          {"1.5", true, kWholeMsg},      {"abc", true, kNumberMsg},
      {"9007199254740992", true, kWholeMsg}, {"9007199254740991", true, 9007199254740991.0},
      {"-3", false, -3.0},           {"5.", false, 5.0},            {".5", false, 0.5},
      {"-0.25", false, -0.25},       {"1e3", false, 1000.0},        {"", false, kNumberMsg},
      {"+", false, kNumberMsg},      {".", false, kNumberMsg},      {"e5", false, kNumberMsg},
      {"1e", false, kNumberMsg},     {"1,000", false, kNumberMsg},  {"1 000", false, kNumberMsg},
      {"440000đ", false, kNumberMsg}, {"0x10", false, kNumberMsg},  {"inf", false, kNumberMsg},
      {"1e400", false, kNumberMsg},  {"1e400", true, kNumberMsg},
  };
  for (const auto& [text, whole, expected] : cases) {
    auto got = parse_cell_number(text, whole);
    if (auto* value = std::get_if<double>(&expected)) {
      ASSERT_TRUE(got) << text;
      EXPECT_EQ(*got, *value) << text;
    } else {
      ASSERT_FALSE(got) << text;
      EXPECT_EQ(got.error(), std::get<std::string>(expected)) << text;
    }
  }
  EXPECT_EQ(json_number_integers_below_2_53(100.0 / 3).dump(), "33.333333333333336");
  EXPECT_EQ(json_number_integers_below_2_53(9007199254740991.0).dump(), "9007199254740991");
  EXPECT_TRUE(json_number_integers_below_2_53(9007199254740992.0).is_number_float());
}

TEST(ImportCellRules, WholesaleAndRentTables) {
  const std::string wholesale_msg =
      "Giá sỉ phải có cả giá và số lượng áp dụng. Nhập theo dạng giá(số lượng), ví dụ 440000(5). Nhiều mức giá cách "
      "nhau bằng dấu cách, ví dụ 440000(5) 400000(10); để trống nếu không dùng giá sỉ.";
  const std::pair<std::string, std::string> wholesale[] = {
      {"440000(5) 400000(10)", R"([{"priceWholesale":440000,"quantity":5},{"priceWholesale":400000,"quantity":10}])"},
      {"440000(5)\n400000(10)", R"([{"priceWholesale":440000,"quantity":5},{"priceWholesale":400000,"quantity":10}])"},
      {"440000(2.5)", R"([{"priceWholesale":440000,"quantity":2.5}])"},
      {"-1(2)", R"([{"priceWholesale":-1,"quantity":2}])"},
      {"440000 (5)", wholesale_msg}, {"440000(5", wholesale_msg}, {"(5)", wholesale_msg},
      {"440000()", wholesale_msg},  {"   ", wholesale_msg},      {"5.(1)", wholesale_msg},
  };
  for (const auto& [text, expected] : wholesale) {
    auto got = parse_wholesale_prices(text);
    EXPECT_EQ(got ? got->dump() : got.error(), expected) << text;
  }
  const std::string rent_msg = "Nhập giá thuê theo dạng số ngày-giá, ví dụ 1-100000,3-250000,7-500000.";
  const std::pair<std::string, std::string> rent[] = {
      {"1-100000,3-250000,7-500000",
       R"([{"days":1,"price":100000},{"days":3,"price":250000},{"days":7,"price":500000}])"},
      {" 1 - 100000 ", R"([{"days":1,"price":100000}])"},
      {"1-100.5", R"([{"days":1,"price":100.5}])"},
      {"1-100000,", rent_msg}, {"1.5-100", rent_msg}, {"1-", rent_msg}, {"1-100.", rent_msg}, {"  ", rent_msg},
      {"99999999999999999-1", kWholeMsg},
  };
  for (const auto& [text, expected] : rent) {
    auto got = parse_rent_price_table(text);
    EXPECT_EQ(got ? got->dump() : got.error(), expected) << text;
  }
}

TEST(ImportCellRules, LinesAndCompactText) {
  EXPECT_EQ(split_cell_lines("  a\r\n\n b "), (std::vector<std::string>{"a", "b"}));
  const std::string exact(120, 'x');
  EXPECT_EQ(compact_message_text(exact), exact);
  EXPECT_EQ(compact_message_text(exact + "y"), std::string(117, 'x') + "...");
  EXPECT_EQ(compact_message_text(" Giá \n khuyến  mãi "), "Giá khuyến mãi");
  const std::pair<std::uint32_t, std::string> letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {703, "AAA"}};
  for (const auto& [column, expected] : letters) EXPECT_EQ(column_letters(column), expected);
}

TEST(ImportRowMessages, FormatRowErrorWordsEachKind) {
  // Columns: A STT, B name, C price, D properties, E ingredients, F SKU (the
  // price mapped twice: the smallest column names it).
  ImportSheet sheet = product_sheet_of({"STT", "Tên sản phẩm", "Giá bán", "Thuộc tính", "Sản phẩm \nthành phần",
                                        "Mã SKU", "GIA BAN"},
                                       {{}, {}, {}, {"1", "Áo", "abc", "", "SP1\nSP2", "x  y\nz", "7"}});
  HeaderColumns map = map_header_columns(PRODUCT_IMPORT_HEADERS, sheet);
  using E = ImportRowError;
  const std::pair<ImportRowError, std::string> cases[] = {
      {E{E::CellMessage{3, kNumberMsg}},
       "Lỗi tại dòng 5, cột C — Giá bán (ô C5), sheet “Sản phẩm”. Giá trị: “abc”. " + kNumberMsg},
      {E{E::CellFormat{4, "properties"}},
       "Lỗi tại dòng 5, cột D — Thuộc tính (ô D5), sheet “Sản phẩm”. Giá trị: “(trống)”. Nhập thuộc tính theo dạng "
       "tên=giá trị, ví dụ Màu=Trắng; mỗi thuộc tính một dòng. Để trống nếu không có thuộc tính."},
      {E{E::KeyRule{"ingredientIds", "Sản phẩm thường không được chứa thành phần"}},
       "Lỗi tại dòng 5, cột E — Sản phẩm thành phần (ô E5), sheet “Sản phẩm”. Giá trị: “SP1 SP2”. Nhập sản phẩm "
       "thành phần theo dạng mã SKU[số lượng], ví dụ SP0001[2]; mỗi thành phần một dòng."},
      {E{E::KeyLimit{"ingredientIds", "Chỉ được nhập tối đa 50 phần tử."}},
       "Lỗi tại dòng 5, cột E — Sản phẩm thành phần (ô E5), sheet “Sản phẩm”. Giá trị: “SP1 SP2”. Chỉ được nhập "
       "tối đa 50 phần tử."},
      {E{E::KeyLimit{"skuCode", ""}},
       "Lỗi tại dòng 5, cột F — Mã SKU (ô F5), sheet “Sản phẩm”. Giá trị: “x y z”. Dữ liệu không hợp lệ. Kiểm tra "
       "cách nhập trong file mẫu."},
      {E{E::KeyRule{"price", "Giá bán không được âm"}},
       "Lỗi tại dòng 5, cột C — Giá bán (ô C5), sheet “Sản phẩm”. Giá trị: “abc”. Giá bán không được âm"},
      {E{E::KeyRule{"unitBase", "Chưa nhập đơn cơ bản"}},
       "Lỗi tại dòng 5 — Đơn vị cơ bản, sheet “Sản phẩm”. Chưa nhập đơn cơ bản"},
      {E{E::CellMessage{30, "m"}}, "Lỗi tại dòng 5, cột AD (ô AD5), sheet “Sản phẩm”. Giá trị: “(trống)”. m"},
      {make_import_limit_error(), "Mỗi file chỉ được import tối đa 5.000 sản phẩm"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(format_row_error(map, 5, error), expected);
}

// The parsed row (or "empty", "noname", the message) of the sheet's row 2.
std::string parse_rule_row(const std::vector<std::string>& cells, const std::vector<std::string>& headers = kRuleHeaders) {
  ImportSheet sheet = product_sheet_of(headers, {cells});
  HeaderColumns map = map_header_columns(PRODUCT_IMPORT_HEADERS, sheet);
  RowOutcome outcome = parse_product_row(map, 2);
  if (std::holds_alternative<RowEmpty>(outcome)) return "empty";
  if (std::holds_alternative<RowNoName>(outcome)) return "noname";
  if (auto* e = std::get_if<ImportRowError>(&outcome)) return format_row_error(map, 2, *e);
  return std::get<Json>(outcome).dump();
}

// One key of the parsed row.
Json parsed_key(const std::vector<std::string>& cells, const std::string& key,
                const std::vector<std::string>& headers = kRuleHeaders) {
  std::string parsed = parse_rule_row(cells, headers);
  if (!parsed.starts_with("{")) return Json(parsed);
  Json row = Json::parse(parsed);
  return row.contains(key) ? row[key] : Json("(absent)");
}

TEST(ProductRowParser, RowOutcomesAndDefaults) {
  EXPECT_EQ(parse_rule_row({}), "empty");
  EXPECT_EQ(parse_rule_row({"1"}), "noname");
  EXPECT_EQ(parse_rule_row({"1", "", "abc"}), "noname");  // no name: a later bad cell is never read
  Json row = Json::parse(parse_rule_row({"", "  "}));      // a name of spaces is a name
  EXPECT_EQ(row.dump(),
            R"({"rowNumber":2,"pricePromotion":null,"priceWholesale":null,"unit":"","ratioToBaseUnit":1,"barCode":"",)"
            R"("skuCode":"","unitBase":"","enableInventory":false,"outOfStock":false,"price":0,"productName":"  ",)"
            R"("type":1,"priceCost":0,"noStoreNotSale":0,"noInventory":0,"valueWarningInventory":0,"publicOnWeb":true,)"
            R"("isTopping":false,"ingredientQuantities":{},"ingredientIds":[],"toppingIds":[],"categories":[],)"
            R"("variantImages":[],"images":[],"properties":[],"description":"","isForRent":false,"priceRent":0})");
  EXPECT_EQ(parsed_key({"", std::string(300, 'a')}, "productName"), std::string(250, 'a'));
}

TEST(ProductRowParser, CellRulesByColumn) {
  const std::vector<std::string> h = {"STT", "Tên sản phẩm", "Loại \nsản phẩm", "Là topping", "Cho thuê",
                                      "Quản lý \ntồn", "Ảnh \nsản phẩm", "Ảnh \nphân loại", "Giá \nkhuyến mãi",
                                      "Giá thuê theo ngày", "Khối lượng(gram)", "Vị trí"};
  const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
      {{"", "A", "COMBO ĐÓNG GÓI"}, "type", "4"},
      {{"", "A", "hàng chứa thành phần"}, "type", "2"},
      {{"", "A", " Combo đóng gói"}, "type", "1"},
      {{"", "A", "4"}, "type", "1"},
      {{"", "A", "", "Không"}, "isTopping", "false"},
      {{"", "A", "", "x"}, "isTopping", "true"},
      {{"", "A", "", "false"}, "isTopping", "true"},
      {{"", "A", "", "", "CO"}, "isForRent", "true"},
      {{"", "A", "", "", "true"}, "isForRent", "false"},
      {{"", "A", "", "", "", "Hết hàng"}, "outOfStock", "true"},
      {{"", "A", "", "", "", "bật quản lý"}, "enableInventory", "true"},
      {{"", "A", "", "", "", "", "a.jpg, b.jpg"}, "images", R"(["a.jpg","b.jpg"])"},
      {{"", "A", "", "", "", "", "a.jpg,\nb.jpg,"}, "images", R"(["a.jpg,","b.jpg,"])"},
      {{"", "A", "", "", "", "", "a.jpg", "c.jpg"}, "images", R"(["c.jpg"])"},
      {{"", "A", "", "", "", "", "a.jpg", "c.jpg"}, "variantImages", "[]"},
      {{"", "A", "", "", "", "", "", "", " "}, "pricePromotion", "null"},
      {{"", "A", "", "", "", "", "", "", "", "1-100"}, "metaInfo",
       R"({"priceRentTables":[{"days":1,"price":100}],"typeCountRentDays":"offset"})"},
      {{"", "A", "", "", "", "", "", "", "", "1-100"}, "priceTables", "\"(absent)\""},
      {{"", "A", "", "", "", "", "", "", "", "", "12", " kệ 1 "}, "weight", "12"},
      {{"", "A", "", "", "", "", "", "", "", "", "12", " kệ 1 "}, "location", R"(" kệ 1 ")"},
  };
  for (const auto& [cells, key, expected] : cases) EXPECT_EQ(parsed_key(cells, key, h).dump(), expected) << key;

  // Properties and ingredients.
  EXPECT_EQ(parsed_key({"", "A", "", "Màu = Đỏ\n=Trắng"}, "properties").dump(),
            R"([{"key":"Màu","value":"Đỏ"},{"key":"","value":"Trắng"}])");
  const std::vector<std::string> ingredients = {"", "A", "", "", "SP1 [2]\n[3]\nSP2[x]\nSP3[ -4 cái]",
                                                 "", "", "", "", "Hàng chứa thành phần"};
  EXPECT_EQ(parsed_key(ingredients, "ingredientIds").dump(), R"(["SP1 ","","SP2","SP3"])");
  EXPECT_EQ(parsed_key(ingredients, "ingredientQuantities").dump(), R"({"SP1 ":2,"":3,"SP2":null,"SP3":-4})");
}

TEST(ProductRowParser, RefusedRowsAndTheirMessages) {
  const std::string at_c = "Lỗi tại dòng 2, cột C — Giá bán (ô C2), sheet “Sản phẩm”. Giá trị: ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"", "A", " "}, at_c + "“(trống)”. " + kNumberMsg},
      {{"", "A", "-1"}, at_c + "“-1”. Giá bán không được âm"},
      {{"", "A", "", "Màu=Trắng=Đen"},
       "Lỗi tại dòng 2, cột D — Thuộc tính (ô D2), sheet “Sản phẩm”. Giá trị: “Màu=Trắng=Đen”. Nhập thuộc tính "
       "theo dạng tên=giá trị, ví dụ Màu=Trắng; mỗi thuộc tính một dòng. Để trống nếu không có thuộc tính."},
      {{"", "A", "", "", "SP1[2]\nSP2"},
       "Lỗi tại dòng 2, cột E — Sản phẩm thành phần (ô E2), sheet “Sản phẩm”. Giá trị: “SP1[2] SP2”. Nhập sản "
       "phẩm thành phần theo dạng mã SKU[số lượng], ví dụ SP0001[2]; mỗi thành phần một dòng."},
      {{"", "A", "", "", "", "", "", "2.5"},
       "Lỗi tại dòng 2, cột H — Hệ số đơn vị (ô H2), sheet “Sản phẩm”. Giá trị: “2.5”. " + kWholeMsg},
      {{"", "A", "", "", "", "", "", "2"},
       "Lỗi tại dòng 2, cột G — Đơn vị (ô G2), sheet “Sản phẩm”. Giá trị: “(trống)”. Chưa nhập đơn vị"},
      {{"", "A", "", "", "", "", "Hộp", "2"},
       "Lỗi tại dòng 2, cột I — Đơn vị cơ bản (ô I2), sheet “Sản phẩm”. Giá trị: “(trống)”. Chưa nhập đơn cơ bản"},
      {{"", "A", "", "", "", "", "Hộp", "2", "Hộp"},
       "Lỗi tại dòng 2, cột G — Đơn vị (ô G2), sheet “Sản phẩm”. Giá trị: “Hộp”. Hai đơn vị không được trùng nhau"},
      {{"", "A", "", "", "", std::string(251, 's')},
       "Lỗi tại dòng 2, cột F — Mã SKU (ô F2), sheet “Sản phẩm”. Giá trị: “" + std::string(117, 's') +
           "...”. Chỉ được nhập tối đa 250 ký tự."},
  };
  for (const auto& [cells, expected] : cases) EXPECT_EQ(parse_rule_row(cells), expected);
  EXPECT_EQ(parse_rule_row({"", "A", "", "", "", "", "", "1"}).substr(0, 1), "{");  // ratio 1 needs no unit

  const std::vector<std::string> h = {"STT", "Tên sản phẩm", "Loại \nsản phẩm", "Quản lý \ntồn", "Là topping",
                                      "Sản phẩm \nbán kèm", "Sản phẩm \nthành phần", "Vị trí"};
  const std::pair<std::vector<std::string>, std::string> checks[] = {
      {{"", "A", "Combo đóng gói", "Bật quản lý"}, "Sản phẩm combo không được bật quản lý tồn"},
      {{"", "A", "", "", "", "", "SP1"}, "Nhập sản phẩm thành phần theo dạng mã SKU[số lượng], ví dụ SP0001[2]; mỗi thành phần một dòng."},
      {{"", "A", "", "", "Có", "T1"}, "Sản phẩm là topping không được chứa topping"},
      {{"", "A", "", "", "", "", "", std::string(256, 'l')}, "Chỉ được nhập tối đa 255 ký tự."},
  };
  for (const auto& [cells, message] : checks) {
    std::string got = parse_rule_row(cells, h);
    EXPECT_TRUE(got.ends_with(message)) << got;
  }
  EXPECT_EQ(parse_rule_row({"", "A", "Hàng chứa thành phần", "", "", "", ""}, h).substr(0, 1), "{");
  EXPECT_EQ(parse_rule_row({"", "A", "", "", "", "", "", std::string(255, 'l')}, h).substr(0, 1), "{");
  std::string toppings;
  for (int i = 0; i < 51; ++i) toppings += "T" + std::to_string(i) + "\n";
  EXPECT_TRUE(parse_rule_row({"", "A", "", "", "", toppings}, h).ends_with("Chỉ được nhập tối đa 50 phần tử."));
  toppings = toppings.substr(0, toppings.rfind("T50"));
  EXPECT_EQ(parse_rule_row({"", "A", "", "", "", toppings}, h).substr(0, 1), "{");
}

TEST(ProductSheetReader, SheetChoiceNoNameRowsEmptyRowAndLimit) {
  std::vector<ImportSheet> sheets;
  sheets.push_back(product_sheet_of({"STT", "Tên sản phẩm"}, {{"", "A"}}));
  sheets.back().name = "Sản Phẩm";
  EXPECT_EQ(read_product_rows(sheets).error(), "Vui lòng kiểm tra lại file. Hiện tại không có sheet Sản phẩm trong file");
  sheets.push_back(product_sheet_of({"STT", "TEN SAN PHAM"}, {{"", "A"}, {"9"}, {"", "B"}, {}, {"", "C"}}));
  auto rows = read_product_rows(sheets);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1]["rowNumber"], 4);
  EXPECT_EQ((*rows)[1]["productName"], "B");

  std::vector<std::vector<std::string>> many(5000, {"", "P"});
  sheets.back() = product_sheet_of({"STT", "Tên sản phẩm"}, many);
  EXPECT_EQ(read_product_rows(sheets)->size(), 5000u);
  many.push_back({"", "P"});
  sheets.back() = product_sheet_of({"STT", "Tên sản phẩm"}, many);
  EXPECT_EQ(read_product_rows(sheets).error(), "Mỗi file chỉ được import tối đa 5.000 sản phẩm");
}

Json unit_row(std::int64_t row, const char* name, double ratio, const char* unit, const char* base, Json extra = Json::object()) {
  Json r{{"rowNumber", row}, {"productName", name}, {"ratioToBaseUnit", json_number_integers_below_2_53(ratio)},
         {"unit", unit}, {"unitBase", base}, {"properties", Json::array()}, {"skuCode", ""},
         {"toppingIds", Json::array()}, {"ingredientIds", Json::array()}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

TEST(ProductGrouping, ClassifiesUnitsAndDerivedValues) {
  std::vector<Json> failures;
  Json props_a = Json::parse(R"([{"key":"Màu","value":"Đỏ"},{"key":"Size","value":"40"}])");
  Json props_b = Json::parse(R"([{"key":"size","value":"40"},{"key":"màu","value":"đỏ"}])");
  auto bodies = build_group_bodies(
      {unit_row(2, "Áo Thun", 12, "Thùng", "Cái", {{"properties", props_a}, {"priceCost", 1}, {"noInventory", 7}}),
       unit_row(3, "ao thun", 1, "Cái", "Cái", {{"properties", props_b}, {"priceCost", 5000}, {"noInventory", 120},
                                              {"enableInventory", true}, {"categories", Json{"X"}}}),
       unit_row(4, "Áo Thun", 10, "Cái", "Cái", {{"properties", props_a}}),  // same unit: dropped
       unit_row(5, "Áo Thun", 1, "Chiếc", "Cái"),                              // classify "-"
       unit_row(6, "Áo Thun", 3, "Bộ", "Cái", {{"noInventory", 5}}),
       unit_row(7, "Bánh", 1, "Cái", "Cái", {{"noInventory", 100}}),
       unit_row(8, "Bánh", 3, "Hộp", "Cái")},
      failures);
  EXPECT_TRUE(failures.empty()) << Json(failures).dump();
  ASSERT_EQ(bodies.size(), 2u);
  const Json& ao = bodies[0];
  EXPECT_EQ(ao["productName"], "Áo Thun");
  EXPECT_EQ(ao["rowNumber"], 2);
  EXPECT_EQ(ao["categories"], Json::array());  // the first row's
  ASSERT_EQ(ao["productClassifies"].size(), 2u);
  const Json& red = ao["productClassifies"][0];
  EXPECT_EQ(red["properties"], props_b);  // the base unit row's
  ASSERT_EQ(red["productUnits"].size(), 2u);
  const Json& cai = red["productUnits"][0];
  const Json& thung = red["productUnits"][1];
  EXPECT_EQ(std::tuple(cai["unitId"], cai["unit"], cai.contains("properties")), std::tuple(Json(0), Json("Cái"), false));
  EXPECT_EQ(std::tuple(thung["unitId"], thung["priceCost"], thung["noInventory"], thung["enableInventory"],
                       thung["outOfStock"]),
            std::tuple(Json(2), Json(60000), Json(10), Json(true), Json(nullptr)));
  EXPECT_EQ(ao["productClassifies"][1]["properties"], Json::array());
  EXPECT_EQ(ao["productClassifies"][1]["productUnits"][1]["noInventory"], 0);  // the base's 0 / 3
  EXPECT_EQ(bodies[1]["productClassifies"][0]["productUnits"][1]["noInventory"].dump(), "33.333333333333336");
  std::vector<std::string> keys;
  for (const auto& [k, v] : bodies[1].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"rowNumber", "productName", "images", "categories", "description",
                                            "publicOnWeb", "productClassifies"}));
}

TEST(ProductGrouping, RefusedGroupsAndSilentDrops) {
  std::vector<Json> failures;
  auto bodies = build_group_bodies(
      {unit_row(2, "Hai gốc", 2, "Hộp", "Cái"), unit_row(3, "Hai gốc", 6, "Thùng", "Cái"),
       unit_row(4, "Nhiều gốc", 1, "Cái", "Cái"), unit_row(5, "Nhiều gốc", 2, "Hộp", ""),
       unit_row(6, "Tự bán kèm", 1, "Cái", "", {{"skuCode", "S1"}}),
       unit_row(7, "Tự bán kèm", 2, "Hộp", "", {{"toppingIds", Json{"S1"}}}),
       unit_row(8, "Tự thành phần", 1, "Cái", "", {{"skuCode", "S2"}, {"ingredientIds", Json{"S2"}}}),
       unit_row(9, "Trùng tỉ lệ", 1, "Cái", "Cái"), unit_row(10, "Trùng tỉ lệ", 1, "Chiếc", "Cái"),
       unit_row(11, "Trùng tỉ lệ", 5, "Lốc", "Cái")},
      failures);
  EXPECT_EQ(Json(failures), Json::parse(R"([
    {"row":2,"productName":"Hai gốc","reason":"Đơn vị cơ bản không hợp lệ"},
    {"row":4,"productName":"Nhiều gốc","reason":"Có nhiều đơn vị cơ bản"},
    {"row":7,"productName":"Tự bán kèm","reason":"SkuCode của Topping không hợp lệ"},
    {"row":8,"productName":"Tự thành phần","reason":"SkuCode của thành phần không hợp lệ"}])"));
  ASSERT_EQ(bodies.size(), 1u);
  const Json& units = bodies[0]["productClassifies"][0]["productUnits"];
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(std::pair(units[0]["unit"], units[1]["unitId"]), std::pair(Json("Cái"), Json(2)));

  std::vector<std::string> keys = {"10", "9", "g:a", "0", "007", "99999999999"};
  sort_keys_numeric(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "9", "10", "g:a", "007", "99999999999"}));
  auto digits_first = build_product_classifies(
      {unit_row(2, "P", 1, "Cái", "", {{"properties", Json::parse(R"([{"key":"b","value":"c"}])")}}),
       unit_row(3, "P", 1, "Cái", "", {{"properties", Json::parse(R"([{"key":"1","value":"2"}])")}})});
  ASSERT_TRUE(digits_first);
  EXPECT_EQ((*digits_first)[0]["productUnits"][0]["rowNumber"], 3);
}

}  // namespace
