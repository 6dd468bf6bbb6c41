// The product list and pre-order exports read back by openpyxl, and the
// product list imported again into an empty shop.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "modules/excel_import/product_sheet.hpp"
#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

// Seeds products into a test shop, exports them through three routes and compares the sheets with
// the stored rows. One route sends the whole active list, one a choice of ids, and one the
// products that customers have reserved. The fixture writes its exports to products.xlsx in its
// temporary folder and keeps the server's file name beside it. The last test depends on that path:
// it imports a workbook, exports the shop, uploads products.xlsx into a second shop and compares
// both databases. Ids are replaced by SKUs and labels there, so the two shops can be compared
// although their ids may differ.
class ProductExports : public OpenpyxlTest {
 protected:
  TJson export_sheet(WorkbookShop& from, const std::string& route, const TJson& body) {
    return from.export_only_sheet(python, route, body, dir.path / "products.xlsx", file_name);
  }
  TJson product(const std::string& id, const std::string& sku, const TJson& extra) {
    return shop.product_row(id, sku, extra);
  }

  WorkbookShop shop;
  TempDir dir;
  std::string file_name;
};

// Turns a column index from 0 into letters. The letters have no zero digit, so 1 is taken off
// before each division: index 27 starts as n = 28, gives 27 % 26 = 1, a B, then n = 1 gives an A
// in front, which makes AB.
std::string column_ref(std::size_t c, int row) {
  std::string letters;
  for (std::size_t n = c + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

TEST_F(ProductExports, EveryActiveProductInTheImportLayout) {
  shop.update_shop({{"shopName", "Cửa hàng Đức"},
                    {"productCategories",
                     TJson::array({{{"id", "cat-1"}, {"label", "Đồ uống"}}, {{"id", "cat-2"}, {"label", "Bánh"}}})}});
  // The creation dates are deliberately out of seeding order: p-milk is the oldest, then p-tea,
  // then p-pearl, so they land in rows 2, 3 and 4. The tea also refers to a category that does not
  // exist and to the inactive p-old, to show what such links print.
  shop.seed("Products",
            {product("p-tea", "TS1",
                     {{"createdAt", "2024-01-02T00:00:00.000Z"},
                      {"type", 4},
                      {"price", 30000},
                      {"priceCost", 12.5},
                      {"arrayPriceWholesales", TJson::array({{{"priceWholesale", 100000}, {"quantity", 10}},
                                                             {{"priceWholesale", 90000}, {"quantity", 50}},
                                                             {{"priceWholesale", 12.0}, {"quantity", 60}}})},
                      {"categories", TJson::array({"cat-2", "gone", "cat-1"})},
                      {"toppingIds", TJson::array({"p-pearl", "p-old"})},
                      {"ingredientIds", TJson::array({"p-milk", "p-old"})},
                      {"ingredientQuantities", {{"p-old", 2.5}}},
                      {"properties", TJson::array({{{"key", "Size"}, {"value", "L"}}})},
                      {"enableInventory", false},
                      {"outOfStock", true},
                      {"publicOnWeb", true},
                      {"images", TJson::array({"a.jpg"})},
                      {"isForRent", true},
                      {"priceRent", 5000},
                      {"metaInfo",
                       {{"priceRentTables", TJson::array({{{"days", 1}, {"price", 100000}},
                                                          {{"days", 3}, {"price", 250000}},
                                                          {{"price", 100000}}})}}}}),
             product("p-pearl", "TP1",
                     {{"createdAt", "2024-01-03T00:00:00.000Z"},
                      {"type", 3},
                      {"isTopping", true},
                      {"enableInventory", true},
                      {"outOfStock", true},
                      {"noInventory", 7},
                      {"metaInfo", nullptr}}),
             product("p-milk", "NL1", {{"createdAt", "2024-01-01T00:00:00.000Z"}, {"type", 1}, {"publicOnWeb", false}}),
             product("p-old", "OLD", {{"active", false}})});
  const TJson sheet = export_sheet(shop, "/tool/product/exportAsync", TJson::object());
  // The accents are removed from the shop name and its spaces become hyphens.
  EXPECT_TRUE(file_name.starts_with("San-pham-Cua-hang-Duc(")) << file_name;
  EXPECT_EQ(sheet["name"], "Sản phẩm");
  // The headings are compared with the importer's own table, so a change of column order on one
  // side alone fails here.
  for (std::size_t c = 0; c < PRODUCT_IMPORT_HEADERS.size(); ++c)
    EXPECT_EQ(cell_value(sheet, column_ref(c, 1)), std::string(PRODUCT_IMPORT_HEADERS[c].first)) << c;
  EXPECT_EQ(sheet["max_row"], 4);  // oldest first, the inactive one left out
  EXPECT_EQ(cell_value(sheet, "M2"), "NL1");
  EXPECT_EQ(cell_value(sheet, "L2"), "Sản phẩm thường");
  EXPECT_EQ(cell_value(sheet, "H2"), "Còn hàng");
  EXPECT_EQ(cell_value(sheet, "S2"), "Không");

  // Lists are flattened into one cell. Wholesale tiers print as price(quantity) with spaces
  // between, and 12.0 prints as 12. Categories keep the order of the product, and the unknown one
  // leaves an empty line between the two labels. Parts print as SKU[quantity], with "undefined"
  // for a missing quantity. A rent row without days likewise prints "undefined" in front of its
  // price.
  const std::pair<std::string, TJson> tea[] = {
      {"A3", 2},
      {"C3", "Size=L"},
      {"D3", 30000},
      {"E3", 12.5},
      {"F3", "100000(10) 90000(50) 12(60)"},
      {"H3", "Hết hàng"},
      {"L3", "Combo đóng gói"},
      {"N3", "Bánh\n\nĐồ uống"},
      {"S3", "Có"},
      {"T3", "Không"},
      {"U3", "TP1\n"},                    // an inactive topping prints an empty line
      {"V3", "NL1[undefined] \n[2.5] "},  // no quantity; no SKU for the inactive part
      {"X3", nullptr},
      {"AB3", "Có"},
      {"AC3", 5000},
      {"AD3", "1-100000,3-250000,undefined-100000"},
  };
  for (const auto& [ref, value] : tea) EXPECT_EQ(cell_value(sheet, ref), value) << ref;
  EXPECT_EQ(sheet["cells"]["F3"]["fmt"], "#,##0");
  EXPECT_EQ(sheet["cells"]["D3"]["fmt"], "#,##0");
  EXPECT_TRUE(sheet["cells"]["A1"]["bold"].get<bool>());

  const std::pair<std::string, TJson> pearl[] = {
      {"H4", "Bật quản lý"}, {"I4", 7}, {"L4", nullptr}, {"T4", "Là topping"}, {"AD4", nullptr}};
  for (const auto& [ref, value] : pearl) EXPECT_EQ(cell_value(sheet, ref), value) << ref;
}

TEST_F(ProductExports, ChosenIdsWithTheirComponentsSkus) {
  // Owns a product of its own, whose id is then requested through the first shop.
  WorkbookShop other;
  other.seed("Products", {{{"productId", "p-foreign"},
                           {"shopId", other.session.shopId},
                           {"skuCode", "F1"},
                           {"productName", "Khác"},
                           {"active", true}}});
  // Both the cake and its flour are inactive. Choosing by id exports the cake all the same, and
  // the flour's SKU is still printed, unlike in the full export, where an inactive part loses its
  // SKU.
  shop.seed("Products", {product("p-cake", "BM1",
                                 {{"type", 2},
                                  {"active", false},
                                  {"ingredientIds", TJson::array({"p-flour"})},
                                  {"ingredientQuantities", {{"p-flour", 3}}},
                                  {"toppingIds", TJson::array({"p-egg"})}}),
                         product("p-flour", "BOT", {{"active", false}}), product("p-egg", "TRUNG", TJson::object())});

  const TJson sheet =
      export_sheet(shop, "/tool/product/exportWithIdsAsync", {{"productIds", TJson::array({"p-cake", "p-foreign"})}});
  EXPECT_EQ(sheet["max_row"], 2);  // the inactive product sent; the other shop's id skipped
  EXPECT_EQ(cell_value(sheet, "M2"), "BM1");
  EXPECT_EQ(cell_value(sheet, "U2"), "TRUNG");
  EXPECT_EQ(cell_value(sheet, "V2"), "BOT[3] ");

  // An empty choice is a valid request and gives a sheet with the heading row alone, whereas a
  // missing list or plain text is refused below.
  const TJson empty = export_sheet(shop, "/tool/product/exportWithIdsAsync", {{"productIds", TJson::array()}});
  EXPECT_EQ(empty["max_row"], 1);

  // The exports above have already left files in the folder, so the refusals are checked against
  // this count and not against an empty folder.
  const std::size_t files = std::distance(std::filesystem::directory_iterator(shop.exports_dir()), {});
  EXPECT_EQ(shop.post("/tool/product/exportWithIdsAsync", {{"productIds", "p-cake"}}), refusal("Dữ liệu không hợp lệ"));
  EXPECT_EQ(shop.post("/tool/product/exportWithIdsAsync", TJson::object()), refusal("Dữ liệu không hợp lệ"));
  auto raw = shop.server->client().Post("/tool/product/exportWithIdsAsync", shop.server->headers(shop.token()),
                                        "not json", "text/plain");
  // Stops the test when there was no response, because the next line reads its body.
  ASSERT_TRUE(raw);
  EXPECT_EQ(TJson::parse(raw->body), refusal("Dữ liệu không hợp lệ"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shop.exports_dir()), {}), files);
}

TEST_F(ProductExports, PreOrderProductsMostReservedFirst) {
  shop.update_shop({{"shopName", "Cửa hàng Đức"}});
  // Zero, negative and null reservations are left out, and so is the inactive product, although
  // its 40 would be the largest. That leaves 12, 5 and 0.5, the order expected below.
  shop.seed("Products",
            {product("p-1", "A", {{"noReservation", 5}, {"unit", "Hộp"}}), product("p-2", "B", {{"noReservation", 12}}),
             product("p-3", "C", {{"noReservation", 0.5}}), product("p-4", "D", {{"noReservation", 0}}),
             product("p-5", "E", {{"noReservation", -3}}), product("p-6", "F", {{"noReservation", nullptr}}),
             product("p-7", "G", {{"noReservation", 40}, {"active", false}})});
  const TJson sheet = export_sheet(shop, "/tool/product/preOrderProduct/exportAsync", TJson::object());
  EXPECT_TRUE(file_name.starts_with("San-pham-dat-hang-Cua-hang-Duc(")) << file_name;
  EXPECT_EQ(sheet["name"], "Sản phẩm đặt hàng");
  EXPECT_EQ(cell_value(sheet, "F1"), "Khách đặt");
  EXPECT_EQ(sheet["max_row"], 4);
  // Each entry holds the running number, the SKU and the reserved quantity, so one comparison
  // covers both the order and the numbering.
  std::vector<TJson> got;
  for (int r = 2; r <= 4; ++r)
    got.push_back({cell_value(sheet, "A" + std::to_string(r)), cell_value(sheet, "D" + std::to_string(r)),
                   cell_value(sheet, "F" + std::to_string(r))});
  EXPECT_EQ(got, (std::vector<TJson>{{1, "B", 12}, {2, "A", 5}, {3, "C", 0.5}}));
  EXPECT_EQ(cell_value(sheet, "E3"), "Hộp");
  // The format shows whole numbers, yet the cell keeps its 0.5, as the comparison above has shown.
  EXPECT_EQ(sheet["cells"]["F4"]["fmt"], "#,##0");
  EXPECT_TRUE(cell_value(sheet, "C2").is_null());
}

// The catalogue a product import made, exported and imported into an empty
// shop, comes back with the same groups, prices, units and links.
TEST_F(ProductExports, ExportedCatalogueImportsIntoAnEmptyShop) {
  // The output of the script is kept so that it can be printed if the workbook was not made.
  const std::string made =
      run_command(python + " " + std::string(MIREL_SOURCE_DIR) +
                  "/server/tests/modules/excel_import/make_product_workbooks.py " + dir.path.string() + " 2>&1");
  ASSERT_TRUE(std::filesystem::exists(dir.path / "products_main.xlsx")) << made;
  // Uploads the bytes as a form file, then asks for the job by the id in the answer. The count of
  // errors must be 0, as a rejected row would otherwise show up later as a confusing difference
  // between the catalogues.
  auto import_into = [](WorkbookShop& into, const std::string& bytes) {
    TJson accepted = TestServer::parse(
        into.server->client().Post("/tool/product/uploadImport", into.server->headers(into.token()),
                                   httplib::MultipartFormDataItems{{"excelFile", bytes, "p.xlsx", ""}}));
    TJson status = into.get("/tool/product/uploadImport/status?jobId=" + accepted.value("jobId", ""));
    EXPECT_EQ(status["progress"]["errors"], 0) << status.dump();
  };
  import_into(shop, read_file(dir.path / "products_main.xlsx"));
  // Called for the file it leaves behind; the returned sheet is not needed. It has to run after
  // the first import and before products.xlsx is read for the second.
  export_sheet(shop, "/tool/product/exportAsync", TJson::object());
  WorkbookShop copy;
  import_into(copy, read_file(dir.path / "products.xlsx"));

  // Per SKU: what a product is, with ids turned into SKUs and labels.
  auto catalogue = [](WorkbookShop& of) {
    // Reads the rows from the database instead of exporting again, so a value that the export
    // drops cannot go unnoticed on both sides.
    DbConn conn = open_server_db(*of.server);
    auto rows = select_rows(conn, "Products", StoreQuery{.filters = {StoreFilter::Eq("shopId", of.session.shopId)}});
    EXPECT_TRUE(rows);
    std::map<std::string, std::string> sku_of;
    // Filled in a pass of its own, since a product may link to one that comes later in the rows.
    for (const Json& row : *rows) sku_of[row["productId"].get<std::string>()] = row["skuCode"].get<std::string>();
    std::map<std::string, std::string> label_of;
    auto shops = select_rows(conn, "Shops", StoreQuery{.filters = {StoreFilter::Eq("shopId", of.session.shopId)}});
    EXPECT_TRUE(shops && shops->size() == 1);
    for (const TJson& c : to_tjson((*shops)[0]["productCategories"])) label_of[c["id"]] = c["label"];
    std::map<std::string, std::set<std::string>> group_of;  // group id -> its SKUs
    // A group is described by the SKUs in it, which makes groups comparable between shops whatever
    // their ids are. The set also removes the influence of row order.
    for (const Json& row : *rows) group_of[row["groupId"].get<std::string>()].insert(row["skuCode"].get<std::string>());
    std::map<std::string, TJson> out;
    for (const Json& raw : *rows) {
      TJson row = to_tjson(raw);
      TJson skus = TJson::array(), parts = TJson::object(), labels = TJson::array();
      for (const TJson& id : row["toppingIds"]) skus.push_back(sku_of[id]);
      // Parts are keyed by SKU, so their order does not count, while toppings and categories are
      // lists and must come back in the same order.
      for (const TJson& id : row["ingredientIds"])
        parts[sku_of[id]] = row["ingredientQuantities"][id.get<std::string>()];
      for (const TJson& id : row["categories"]) labels.push_back(label_of[id]);
      TJson kept;
      // These fields are compared as stored. Values outside this list and the four added below
      // play no part in the comparison.
      for (const char* key :
           {"productName", "price", "priceCost", "type", "unit", "unitBase", "ratioToBaseUnit", "unitId", "isTopping",
            "enableInventory", "noInventory", "arrayPriceWholesales", "pricePromotion", "publicOnWeb", "isForRent"})
        kept[key] = row[key];
      kept["group"] = group_of[row["groupId"]];
      kept["toppings"] = skus;
      kept["parts"] = parts;
      kept["categories"] = labels;
      // Keyed by SKU; two products with the same SKU would collapse into one entry, which the size
      // checks below could reveal.
      out[row["skuCode"]] = kept;
    }
    return out;
  };
  const auto before = catalogue(shop), after = catalogue(copy);
  // Guards against a comparison of two empty catalogues, which would pass without testing
  // anything.
  EXPECT_EQ(before.size(), 7u);
  for (const auto& [sku, kept] : before) {
    // An assertion, because at() below throws for a SKU that is not there.
    ASSERT_TRUE(after.contains(sku)) << sku;
    EXPECT_EQ(after.at(sku), kept) << sku;
  }
  // The loop looks for what the first shop had; the equal size rules out extra products in the
  // copy.
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
}  // namespace mirel::test
