// POST /tool/product/uploadImport over HTTP with workbooks made by openpyxl:
// the refusals, a main road (two units, derived values, a missing category,
// toppings and ingredients made in a later pass, rows the shop already has),
// the same file again, an unresolvable ingredient, and the busy reply.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "contact_fixture.hpp"
#include "workbook_fixtures.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kProductUpload = "/tool/product/uploadImport";
const std::string kProductStatus = "/tool/product/uploadImport/status";

// The product workbooks (make_product_workbooks.py), made once.
const GeneratedWorkbooks& product_workbooks() { return generated_workbooks("make_product_workbooks.py"); }

#define REQUIRE_PRODUCT_WORKBOOKS() REQUIRE_WORKBOOKS(product_workbooks())

std::string product_book(const std::string& name) { return read_file(*product_workbooks().dir / name); }

TJson upload_products(ShopFixture& shop, const std::string& bytes, const std::string& field = "excelFile") {
  return TestServer::parse(shop.server->client().Post(kProductUpload.c_str(), shop.server->headers(shop.token()),
                                                      httplib::MultipartFormDataItems{{field, bytes, "p.xlsx", ""}}));
}

// The job's stored state after an accepted upload.
TJson imported_state(ContactShop& shop, const std::string& bytes) {
  TJson accepted = upload_products(shop, bytes);
  EXPECT_EQ(keys_of(accepted), (std::vector<std::string>{"error", "processing", "jobId", "ms"})) << accepted.dump();
  EXPECT_EQ(accepted["ms"], "Đã nhận file, hệ thống đang import sản phẩm. Vui lòng chờ kết quả.");
  return shop.get(kProductStatus + "?jobId=" + accepted.value("jobId", std::string()));
}

Json product_by_sku(ContactShop& shop, const std::string& sku) {
  auto rows = shop.rows("Products", {StoreFilter::Eq("skuCode", sku), StoreFilter::Eq("active", true)});
  EXPECT_EQ(rows.size(), 1u) << sku;
  return rows.empty() ? Json() : rows[0];
}

TEST(ProductImportUpload, RefusalsLeaveNothingBehind) {
  REQUIRE_PRODUCT_WORKBOOKS();
  ContactShop shop;
  const std::int64_t products = shop.count("Products");
  auto no_boundary = shop.server->client().Post(kProductUpload.c_str(), shop.server->headers(shop.token()),
                                                std::string("x"), std::string("multipart/form-data"));
  ASSERT_TRUE(no_boundary);
  EXPECT_EQ(std::pair(no_boundary->status, no_boundary->body),
            std::pair(400, std::string("Invalid `boundary` for `multipart/form-data` request")));
  const std::pair<TJson, TJson> cases[] = {
      {upload_products(shop, product_book("products_main.xlsx"), "file"), refusal("Không tìm thấy file upload")},
      {upload_products(shop, "not a workbook"),
       refusal("Không thể đọc file Excel. Kiểm tra file có đúng định dạng .xlsx và không bị hỏng.")},
      {upload_products(shop, std::string(2 * 1024 * 1024 + 1, '\0')),
       refusal("File vượt quá dung lượng cho phép (tối đa 2MB)")},
      {upload_products(shop, product_book("products_no_sheet.xlsx")),
       refusal("Vui lòng kiểm tra lại file. Hiện tại không có sheet Sản phẩm trong file")},
      {upload_products(shop, product_book("products_bad_row.xlsx")),
       refusal("Lỗi tại dòng 3, cột D — Giá bán (ô D3), sheet “Sản phẩm”. Giá trị: “440000đ”. Phải nhập số, ví dụ "
               "440000 hoặc 440000.5; không kèm chữ, ký hiệu tiền tệ hoặc dấu phân cách hàng nghìn.")},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(answer, expected);
  EXPECT_EQ(shop.count("Products"), products);
  EXPECT_TRUE(shop.shop()["productCategories"].empty()) << shop.shop()["productCategories"].dump();
}

TEST(ProductImportUpload, CreatesGroupsInPassesAndSkipsWhatTheShopHas) {
  REQUIRE_PRODUCT_WORKBOOKS();
  ContactShop shop;
  TJson cookies = shop.post("/shop/classifies/create", {{"label", "Bánh kẹo"}, {"name", "productCategories"}});
  ASSERT_EQ(cookies["error"], nullptr) << cookies.dump();
  const TJson cookies_id = cookies["classifies"].back()["id"];
  TJson existing = shop.post("/product/createGroup", TJson::parse(R"({"productName":"Bánh quy","images":[],
      "categories":[],"description":"","publicOnWeb":true,"productClassifies":[{"properties":[],"productUnits":[
      {"unitId":0,"unitBase":"","price":1000,"pricePromotion":null,"priceWholesale":null,"unit":"",
       "ratioToBaseUnit":1,"barCode":"","skuCode":"BQ1","valueWarningInventory":0,"noStoreNotSale":0,"type":1,
       "isTopping":false,"toppingIds":[],"ingredientIds":[],"ingredientQuantities":{}}]}]})"));
  ASSERT_EQ(existing["error"], nullptr) << existing.dump();
  const std::int64_t before = shop.count("Products");

  TJson status = imported_state(shop, product_book("products_main.xlsx"));
  EXPECT_EQ(status["status"], "done") << status.dump();
  EXPECT_EQ(status["progress"], (TJson{{"total", 8}, {"totalGroups", 4}, {"processedGroups", 4}, {"created", 4},
                                       {"skipped", 3}, {"errors", 0}}))
      << status["result"]["errors"].dump();
  EXPECT_EQ(status["result"]["skipped"], TJson::parse(R"([
    {"row":7,"productName":"Nước khoáng","skuCode":"NS1","reason":"Trùng mã SKU trong file hoặc SKU đã tồn tại"},
    {"row":9,"productName":"Kẹo","skuCode":"BQ1","reason":"Trùng mã SKU trong file hoặc SKU đã tồn tại"},
    {"row":8,"productName":"BÁNH QUY","skuCode":"BQ2","reason":"Tên sản phẩm đã tồn tại trong cửa hàng"}])"));
  EXPECT_EQ(status["result"]["error"], nullptr);
  EXPECT_EQ(shop.count("Products"), before + 5);

  // Two units: the larger one's cost and stock come from the base unit.
  Json chai = product_by_sku(shop, "NS1"), thung = product_by_sku(shop, "NS12");
  EXPECT_EQ(chai["groupId"], thung["groupId"]);
  EXPECT_EQ(std::tuple(thung["unitId"], thung["ratioToBaseUnit"], thung["priceCost"], thung["price"]),
            std::tuple(Json(1), Json(12), Json(60000), Json(65000)));
  EXPECT_DOUBLE_EQ(number_of(thung, "noInventory"), 10);
  EXPECT_EQ(thung["enableInventory"], true);

  // "đồ uống" created once, as first written; "Nguyên liệu" too; the shop's
  // "Bánh kẹo" reused.
  TJson categories = to_tjson(shop.shop()["productCategories"]);
  std::vector<std::string> labels;
  for (const TJson& c : categories) labels.push_back(c["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Bánh kẹo", "đồ uống", "Nguyên liệu"}));
  EXPECT_EQ(to_tjson(chai["categories"]), (TJson{categories[1]["id"], cookies_id}));
  EXPECT_EQ(to_tjson(chai["categoryId"]), categories[1]["id"]);

  // The tea (a combo), sent in the second pass, names the topping and part ids.
  Json tea = product_by_sku(shop, "TS1");
  const Json pearl = product_by_sku(shop, "TP1")["productId"], milk = product_by_sku(shop, "NL1")["productId"];
  EXPECT_EQ(tea["toppingIds"], Json::array({pearl}));
  EXPECT_EQ(tea["ingredientIds"], Json::array({milk}));
  EXPECT_EQ(tea["ingredientQuantities"], (Json{{milk.get<std::string>(), 2}}));
  EXPECT_EQ(tea["type"], 4);
  EXPECT_EQ(tea["arrayPriceWholesales"].size(), 2u);

  // The same file again: every row is left out, nothing is written.
  TJson again = imported_state(shop, product_book("products_main.xlsx"));
  EXPECT_EQ(again["progress"], (TJson{{"total", 8}, {"totalGroups", 0}, {"processedGroups", 0}, {"created", 0},
                                      {"skipped", 8}, {"errors", 0}}));
  EXPECT_EQ(shop.count("Products"), before + 5);
  EXPECT_EQ(shop.shop()["productCategories"].size(), 3u);

  // An ingredient that exists nowhere fails its group after the passes.
  TJson unresolved = imported_state(shop, product_book("products_unresolved.xlsx"));
  EXPECT_EQ(unresolved["status"], "done");
  EXPECT_EQ(unresolved["result"]["errors"], TJson::parse(R"([{"row":2,"productName":"Bánh mì","reason":
    "SkuCode KHONGCO trong danh sách thành phần chưa tồn tại hoặc sản phẩm tham chiếu chưa được import thành công"}])"));
  EXPECT_EQ(unresolved["progress"]["processedGroups"], 2);
  EXPECT_EQ(unresolved["progress"]["created"], 1);
}

// The first upload's job waits at the hold (MIREL_TEST_PRODUCT_IMPORT_HOLD)
// until the second upload has had its answer, so the order of events holds
// however slow the machine is.
TEST(ProductImportUpload, ASecondUploadWhileOneRunsIsBusy) {
  REQUIRE_PRODUCT_WORKBOOKS();
  ContactShop shop;
  const std::filesystem::path hold = shop.dir.path / "hold";
  shop.restart({.env = {{"MIREL_TEST_PRODUCT_IMPORT_HOLD", hold.string()}}});
  std::ofstream(hold) << "";
  TJson first;
  std::thread runner([&] { first = upload_products(shop, product_book("products_main.xlsx")); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(hold.string() + ".held") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool held = std::filesystem::exists(hold.string() + ".held");
  const TJson busy = held ? upload_products(shop, "not a workbook") : TJson();  // the busy check comes before the file
  std::filesystem::remove(hold);
  runner.join();
  ASSERT_TRUE(held) << "the first upload's job never reached its hold";
  EXPECT_EQ(busy, (TJson{{"error", "processing"}, {"processing", true}, {"jobId", first["jobId"]},
                         {"ms", "Import sản phẩm đang được xử lý. Vui lòng chờ kết quả hoàn tất."}}));
  EXPECT_EQ(first["processing"], true) << first.dump();
  // The slot is free again.
  EXPECT_EQ(upload_products(shop, "not a workbook"),
            refusal("Không thể đọc file Excel. Kiểm tra file có đúng định dạng .xlsx và không bị hỏng."));
}

}  // namespace
