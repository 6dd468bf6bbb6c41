// POST /tool/product/uploadUpdatePrice over HTTP with workbooks made by
// openpyxl: the refusals, an unknown SKU failing the whole job, a main road
// (a partly named group completed, the merge rules), stock changed while
// the job runs left as it is, an SKU code named twice, the 5,000-row limit,
// the busy reply while a job runs (a broken file still gets its own error)
// and headers matched whatever their case and accents.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "contact_fixture.hpp"
#include "text/values.hpp"
#include "workbook_fixtures.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kPriceUpload = "/tool/product/uploadUpdatePrice";

// Writes a workbook whose sheet (title) holds the header row and the rows
// (JSON lists of cells) given as JSON in argv[2].
constexpr const char* kPriceBookScript = R"PY(
import json, sys, openpyxl
spec = json.loads(open(sys.argv[2], encoding="utf-8").read())
wb = openpyxl.Workbook()
ws = wb.active
ws.title = spec["title"]
for row in spec["rows"]:
    ws.append(row)
wb.save(sys.argv[1])
)PY";

const TJson kPriceHeaders = {"STT",    "Mã SKU",   "Giá bán",           "Giá vốn", "Giá \nkhuyến mãi",
                             "Giá sỉ", "Giá thuê", "Giá thuê theo ngày"};

struct PriceShop : ContactShop {
  std::string python;
  fs::path hold;  // set by hold_jobs()
  std::thread held;
  TJson held_reply;

  // The bytes of a price workbook: the headers, then the rows.
  std::string price_book(const TJson& rows, const std::string& title = "Cập nhật giá sản phẩm",
                         const TJson& headers = kPriceHeaders) {
    TJson all = TJson::array({headers});
    for (const TJson& row : rows) all.push_back(row);
    std::ofstream(dir.path / "book.py") << kPriceBookScript;
    std::ofstream(dir.path / "book.json") << TJson{{"title", title}, {"rows", all}}.dump();
    const std::string command = python + " " + (dir.path / "book.py").string() + " " +
                                (dir.path / "book.xlsx").string() + " " + (dir.path / "book.json").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_file(dir.path / "book.xlsx");
  }
  TJson upload(const std::string& bytes) {
    return TestServer::parse(
        server->client().Post(kPriceUpload.c_str(), server->headers(token()),
                              httplib::MultipartFormDataItems{{"excelFileUpdate", bytes, "g.xlsx", ""}}));
  }
  // The job's stored state after an accepted upload.
  TJson run(const TJson& rows, const TJson& headers = kPriceHeaders) {
    TJson accepted = upload(price_book(rows, "Cập nhật giá sản phẩm", headers));
    EXPECT_EQ(accepted["ms"], "Đã nhận file, hệ thống đang cập nhật giá sản phẩm. Vui lòng chờ kết quả.")
        << accepted.dump();
    return get("/tool/product/uploadUpdatePrice/status?jobId=" + accepted.value("jobId", std::string()));
  }
  // A group of one classify with the units given (the first the base unit).
  void create_group(const std::string& name, const TJson& units) {
    TJson body = {{"productName", name}, {"images", TJson::array()}, {"categories", TJson::array()},
                  {"description", ""},   {"publicOnWeb", true},      {"productClassifies", TJson::array()}};
    TJson unit_list = TJson::array();
    for (const TJson& extra : units) {
      TJson unit = {{"unitId", unit_list.size()},
                    {"unitBase", ""},
                    {"price", 1000},
                    {"pricePromotion", nullptr},
                    {"priceWholesale", nullptr},
                    {"unit", ""},
                    {"ratioToBaseUnit", 1},
                    {"barCode", ""},
                    {"valueWarningInventory", 0},
                    {"noStoreNotSale", 0},
                    {"type", 1},
                    {"isTopping", false},
                    {"toppingIds", TJson::array()},
                    {"ingredientIds", TJson::array()},
                    {"ingredientQuantities", TJson::object()}};
      unit.update(extra);
      unit_list.push_back(unit);
    }
    body["productClassifies"].push_back({{"properties", TJson::array()}, {"productUnits", unit_list}});
    TJson created = post("/product/createGroup", body);
    ASSERT_EQ(created["error"], nullptr) << created.dump();
  }
  // Restarts the server so that a price update waits after its read while
  // the hold file exists.
  void hold_jobs() {
    hold = dir.path / "hold";
    restart({.env = {{"MIREL_TEST_PRICE_UPDATE_HOLD", hold.string()}}});
  }
  // Uploads the book on a thread of its own and returns once its job waits
  // after its read.
  void start_held_upload(const std::string& book) {
    std::ofstream(hold) << "";
    held = std::thread([this, book] { held_reply = upload(book); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(hold.string() + ".held") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Lets the held job go on; its upload's reply.
  TJson finish_held_upload() {
    fs::remove(hold);
    held.join();
    return held_reply;
  }
  Json product(const std::string& sku) {
    auto found = rows("Products", {StoreFilter::Eq("skuCode", sku), StoreFilter::Eq("active", true)});
    EXPECT_EQ(found.size(), 1u) << sku;
    return found.empty() ? Json() : found[0];
  }
  void set_product(const std::string& sku, const Json& changes) {
    DbConn conn = open_server_db(*server);
    auto updated = update_rows(conn, "Products", changes, {StoreFilter::Eq("skuCode", sku)});
    ASSERT_TRUE(updated) << updated.error().text();
  }
  // Water: a bottle (stock kept, 120) and a case of 12; a cake, no stock.
  void seed_catalogue() {
    create_group("Nước suối", TJson::array({{{"skuCode", "NS1"},
                                             {"unit", "Chai"},
                                             {"unitBase", "Chai"},
                                             {"price", 6000},
                                             {"priceCost", 5000},
                                             {"enableInventory", true},
                                             {"noInventory", 120},
                                             {"pricePromotion", 5500}},
                                            {{"skuCode", "NS12"},
                                             {"unit", "Thùng"},
                                             {"unitBase", "Chai"},
                                             {"price", 65000},
                                             {"ratioToBaseUnit", 12},
                                             {"pricePromotion", 0}}}));
    create_group("Bánh quy", TJson::array({{{"skuCode", "BQ1"}, {"price", 1000}}}));
  }
};

// The prices a test looks at, in one tuple.
TJson prices_of(const Json& row) {
  TJson out;
  for (const char* key : {"price", "priceCost", "pricePromotion", "arrayPriceWholesales", "priceRent"})
    out[key] = row.contains(key) ? to_tjson(row[key]) : TJson();
  return out;
}

#define REQUIRE_PRICE_PYTHON(shop)    \
  if (auto found = openpyxl_python()) \
    (shop).python = *found;           \
  else                                \
    GTEST_SKIP() << "no python3 with openpyxl (Debian: python3-openpyxl) to make the workbooks"

TEST(PriceUpdateUpload, RefusalsAndAnUnknownSkuChangeNothing) {
  PriceShop shop;
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  const Json before = shop.product("BQ1");
  const std::pair<TJson, TJson> refused[] = {
      {shop.upload(shop.price_book(TJson::array({{1, "BQ1", 5}}), "Cập nhật giá sản phẩm ")),
       refusal("Vui lòng kiểm tra lại file. Hiện tại không có sheet Cập nhật giá sản phẩm trong file")},
      {shop.upload(shop.price_book(TJson::array({{1, "BQ1", 5, nullptr, nullptr, "440000(5) -1(10)"}}))),
       refusal("Lỗi tại dòng 2, cột F — Giá sỉ (ô F2), sheet “Cập nhật giá sản phẩm”. Giá trị: “440000(5) -1(10)”. "
               "Giá sỉ không được âm")},
      {shop.upload(shop.price_book(TJson::array({{1, "BQ1", "  "}}))),
       refusal("Lỗi tại dòng 2, cột C — Giá bán (ô C2), sheet “Cập nhật giá sản phẩm”. Giá trị: “(trống)”. Phải nhập "
               "số, ví "
               "dụ 440000 hoặc 440000.5; không kèm chữ, ký hiệu tiền tệ hoặc dấu phân cách hàng nghìn.")},
  };
  for (const auto& [got, want] : refused) EXPECT_EQ(got, want);

  // Row 3 names an SKU the shop lacks: the job fails before row 2 is sent.
  TJson status = shop.run(TJson::array({{1, "BQ1", 2000}, {2, "KHONGCO", 5}}));
  EXPECT_EQ(status["status"], "failed");
  const std::string message = "Lỗi tại dòng 3. Không tồn tại SkuCode trong shop";
  EXPECT_EQ(status["result"], (TJson{{"total", 2},
                                     {"totalGroups", 0},
                                     {"updated", 0},
                                     {"errors", TJson::array()},
                                     {"error", {"INVALID_DATA", message}},
                                     {"ms", message}}));
  EXPECT_EQ(shop.product("BQ1"), before);
}

TEST(PriceUpdateUpload, CompletesGroupsAndKeepsStockChangedMeanwhile) {
  PriceShop shop;
  shop.hold_jobs();
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  shop.set_product("NS1", {{"metaInfo", {{"note", "giữ"}}}});
  const std::string book =
      shop.price_book(TJson::array({{1, "NS1", 7000, 0, 0, "6500(10) 6000(50)", 120000, "1-100000,3-250000"},
                                    {2, "BQ1", -5, 800, 1.5, nullptr, 1.5}}));

  // The job waits after its read; a sale moves the bottle's stock meanwhile.
  shop.start_held_upload(book);
  shop.set_product("NS1", {{"noInventory", 117}});
  shop.set_product("NS12", {{"noInventory", 9.75}});
  const TJson accepted = shop.finish_held_upload();

  TJson status = shop.get("/tool/product/uploadUpdatePrice/status?jobId=" + accepted.value("jobId", std::string()));
  EXPECT_EQ(status["status"], "done") << status.dump();
  EXPECT_EQ(status["result"],
            (TJson{{"total", 2}, {"totalGroups", 2}, {"updated", 2}, {"errors", TJson::array()}, {"error", nullptr}}));
  const Json bottle = shop.product("NS1"), crate = shop.product("NS12"), cake = shop.product("BQ1");
  EXPECT_EQ(prices_of(bottle), TJson::parse(R"({"price":7000,"priceCost":0,"pricePromotion":null,
      "arrayPriceWholesales":[{"quantity":10,"priceWholesale":6500},{"quantity":50,"priceWholesale":6000}],
      "priceRent":120000})"));
  EXPECT_EQ(to_tjson(bottle["metaInfo"]), TJson::parse(R"({"note":"giữ","priceRentTables":[{"days":1,"price":100000},
      {"days":3,"price":250000}],"typeCountRentDays":"offset"})"));
  // The case was not named: it keeps its prices; a promotion of 0 becomes null.
  EXPECT_EQ(to_tjson(crate["price"]), 65000);
  EXPECT_TRUE(crate["pricePromotion"].is_null());
  // -5 leaves the price; 1.5 is a promotion and a rent price.
  EXPECT_EQ(prices_of(cake)["price"], 1000);
  EXPECT_EQ(prices_of(cake)["priceCost"], 800);
  EXPECT_EQ(prices_of(cake)["pricePromotion"], 1.5);
  EXPECT_EQ(prices_of(cake)["priceRent"], 1.5);
  // Stock as the sale left it, not as the job read it.
  EXPECT_DOUBLE_EQ(number_of(bottle, "noInventory"), 117);
  EXPECT_EQ(bottle["enableInventory"], true);
}

// Older imports and restores left products that keep no stock but still
// hold a stored one: a price update changes their prices like any other's
// and leaves that stock as it is.
TEST(PriceUpdateUpload, AProductWithoutStockKeepingThatHoldsStockGetsItsPriceAndKeepsTheStock) {
  PriceShop shop;
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  shop.set_product("BQ1", {{"enableInventory", 0}, {"noInventory", 5}});
  TJson status = shop.run(TJson::array({{1, "BQ1", 2500, 900}, {2, "NS1", 7000}}));
  EXPECT_EQ(status["result"],
            (TJson{{"total", 2}, {"totalGroups", 2}, {"updated", 2}, {"errors", TJson::array()}, {"error", nullptr}}))
      << status.dump();
  const Json cake = shop.product("BQ1");
  EXPECT_EQ(to_tjson(cake["price"]), 2500);
  EXPECT_EQ(to_tjson(cake["priceCost"]), 900);
  EXPECT_DOUBLE_EQ(number_of(cake, "noInventory"), 5);
  EXPECT_FALSE(is_value_truthy(cake["enableInventory"]));
  EXPECT_EQ(to_tjson(shop.product("NS1")["price"]), 7000);
  EXPECT_DOUBLE_EQ(number_of(shop.product("NS1"), "noInventory"), 120);
}

TEST(PriceUpdateUpload, AnSkuNamedTwiceTakesItsLastRowAndTheGroupIsCompleted) {
  PriceShop shop;
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  TJson status = shop.run(TJson::array({{1, "NS1", 7000}, {2, "NS1", 8000}}));
  EXPECT_EQ(status["result"],
            (TJson{{"total", 2}, {"totalGroups", 1}, {"updated", 1}, {"errors", TJson::array()}, {"error", nullptr}}))
      << status.dump();
  EXPECT_EQ(to_tjson(shop.product("NS1")["price"]), 8000);
  EXPECT_EQ(to_tjson(shop.product("NS12")["price"]), 65000);
  EXPECT_DOUBLE_EQ(number_of(shop.product("NS1"), "noInventory"), 120);
}

TEST(PriceUpdateUpload, TakesFiveThousandRowsAndRefusesTheNext) {
  PriceShop shop;
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  // One SKU on every row: the limit counts rows, and one group stays cheap.
  TJson rows = TJson::array();
  for (int i = 1; i <= 5001; ++i) rows.push_back({i, "BQ1", 1000 + i});
  EXPECT_EQ(shop.upload(shop.price_book(rows)), refusal("Mỗi file chỉ được import tối đa 5.000 sản phẩm"));
  EXPECT_EQ(to_tjson(shop.product("BQ1")["price"]), 1000);

  rows.erase(rows.size() - 1);
  TJson status = shop.run(rows);
  EXPECT_EQ(status["result"],
            (TJson{{"total", 5000}, {"totalGroups", 1}, {"updated", 1}, {"errors", TJson::array()}, {"error", nullptr}}))
      << status.dump();
  EXPECT_EQ(to_tjson(shop.product("BQ1")["price"]), 6000);
}

TEST(PriceUpdateUpload, ASecondUploadDuringAJobIsBusyUnlessItsFileIsBroken) {
  PriceShop shop;
  shop.hold_jobs();
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  const std::string first = shop.price_book(TJson::array({{1, "BQ1", 2000}}));
  const std::string second = shop.price_book(TJson::array({{1, "NS1", 9000}}));
  const std::string no_sheet = shop.price_book(TJson::array({{1, "NS1", 9000}}), "Giá");

  shop.start_held_upload(first);
  const TJson busy = shop.upload(second);
  const TJson unreadable = shop.upload("not a workbook");
  const TJson missing_sheet = shop.upload(no_sheet);
  const TJson accepted = shop.finish_held_upload();

  EXPECT_EQ(busy, (TJson{{"error", "processing"},
                         {"processing", true},
                         {"jobId", accepted["jobId"]},
                         {"ms", "Cập nhật giá sản phẩm đang được xử lý. Vui lòng chờ kết quả hoàn tất."}}))
      << accepted.dump();
  EXPECT_EQ(unreadable, refusal("Không thể đọc file Excel. Kiểm tra file có đúng định dạng .xlsx và không bị hỏng."));
  EXPECT_EQ(missing_sheet,
            refusal("Vui lòng kiểm tra lại file. Hiện tại không có sheet Cập nhật giá sản phẩm trong file"));
  // Only the first job ran.
  EXPECT_EQ(to_tjson(shop.product("BQ1")["price"]), 2000);
  EXPECT_EQ(to_tjson(shop.product("NS1")["price"]), 6000);
}

TEST(PriceUpdateUpload, HeadersMatchInAnyCaseAndWithoutAccents) {
  PriceShop shop;
  REQUIRE_PRICE_PYTHON(shop);
  shop.seed_catalogue();
  const std::pair<const char*, const char*> cases[] = {{"MÃ SKU", "GIÁ BÁN"}, {"ma sku", "gia ban"}};
  int price = 2000;
  for (const auto& [sku_header, price_header] : cases) {
    TJson headers = kPriceHeaders;
    headers[1] = sku_header;
    headers[2] = price_header;
    TJson status = shop.run(TJson::array({{1, "BQ1", ++price}}), headers);
    EXPECT_EQ(status["status"], "done") << price_header << status.dump();
    EXPECT_EQ(to_tjson(shop.product("BQ1")["price"]), price) << price_header;
  }
}

}  // namespace
