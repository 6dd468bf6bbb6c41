// POST /tool/sellOrder/uploadImport over HTTP with workbooks written by
// openpyxl: the refusals (columns, rows, limits), a clean import read back
// from the status route and the database (counters moved, no stock or book
// rows) and a repeated upload skipped, and the row, search text, last-order
// record and counters of an imported sale against the same sale made at the
// counter.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"
#include "sale_create_fixture.hpp"
#include "text/search_text.hpp"
#include "workbook_fixtures.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kSaleUpload = "/tool/sellOrder/uploadImport";
const std::string kSaleStatus = "/tool/sellOrder/uploadImport/status";

// The sale workbooks (make_sale_workbooks.py), made once.
const GeneratedWorkbooks& sale_workbooks() { return generated_workbooks("make_sale_workbooks.py"); }

// Dereferences dir without a check of its own, so every test here runs REQUIRE_WORKBOOKS before it
// asks for a file.
std::string sale_workbook(const std::string& name) { return read_file(*sale_workbooks().dir / name); }

// Sends the bytes as one multipart field under a fixed file name and content type, whatever they
// hold. The field name is a parameter so that a test can send the file under a name the route
// doesn't look for.
TJson upload_sales(ContactShop& shop, const std::string& bytes, const std::string& field = "excelFile") {
  return TestServer::parse(shop.server->client().Post(
      kSaleUpload.c_str(), shop.server->headers(shop.token()),
      httplib::MultipartFormDataItems{{field, bytes, "sales.xlsx", "application/octet-stream"}}));
}

// The outcome of an accepted upload as the status route gives it.
TJson sale_job_state(ContactShop& shop, const TJson& accepted) {
  // Not fatal, so a refused upload still goes on to the status request, with an empty job id if
  // none was given; the dump shows the refusal.
  EXPECT_EQ(accepted["error"], nullptr) << accepted.dump();
  // Asks for the state with a single call and no retry loop here, while the tests expect the
  // finished result from it.
  return shop.get(kSaleStatus + "?jobId=" + accepted.value("jobId", std::string()));
}

// A shop with known starting values, so each expected figure can be worked out by hand. Lan has a
// phone, two visits and 1000 spent; the walk-in customer has no phone and must be matched by name.
// The products' costs, 90000 and 1000, feed the cost of the imported orders, and both start with
// 10 in stock.
struct SaleShop : ContactShop {
  std::string lan, walk_in, sku_a, sku_b;
  SaleShop() {
    lan = insert("Contacts", Json{{"shopId", session.shopId}, {"fullName", "Chị Lan"}, {"phone", "0912345678"},
                                  {"contactCode", "1A2B3C"}, {"numberOfVisit", 2}, {"spendMoney", 1000},
                                  {"lastVisited", "2023-01-01T00:00:00.000Z"}, {"active", true}})["contactId"];
    walk_in = insert("Contacts", Json{{"shopId", session.shopId}, {"fullName", "Khách Lẻ"}, {"textSearch", "khach le"},
                                      {"active", true}})["contactId"];
    sku_a = insert("Products", Json{{"shopId", session.shopId}, {"skuCode", "SKU-A"}, {"productName", "Áo"},
                                    {"price", 160000}, {"priceCost", 90000}, {"noInventory", 10}, {"active", true}})["productId"];
    sku_b = insert("Products", Json{{"shopId", session.shopId}, {"skuCode", "SKU-B"}, {"productName", "Túi"},
                                    {"priceCost", 1000}, {"noInventory", 10}, {"active", true}})["productId"];
  }
  // Adds up the rows of six money, debt, tax and treatment tables, so one comparison before and
  // after an import shows whether it added rows there.
  std::int64_t books() {
    std::int64_t n = 0;
    for (const char* table : {"OrderPays", "CashBooks", "PayBooks", "DebtGoods", "TaxLines", "CustomerTreatments"})
      n += count(table);
    return n;
  }
};

TEST(SaleImportUpload, RefusesFilesAndRows) {
  REQUIRE_WORKBOOKS(sale_workbooks());
  SaleShop shop;
  // Each workbook is refused as a whole with one message: missing columns are named together, and
  // a bad value is reported with its row number.
  const std::pair<std::string, TJson> cases[] = {
      {"missing_columns.xlsx", refusal("Thiếu cột trong file import đơn hàng: Thời gian, Giá bán")},
      {"bad_row.xlsx", refusal("Dòng 3: Số lượng không hợp lệ")},
      {"too_many_orders.xlsx", refusal("Mỗi file chỉ được import tối đa 1.000 đơn hàng")},
      {"too_many_lines.xlsx", refusal("Mỗi file chỉ được import tối đa 5.000 dòng chi tiết đơn hàng")},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(upload_sales(shop, sale_workbook(name)), expected) << name;
  // The workbook has a bad row too, but under another field name the upload is answered as having
  // no file at all.
  EXPECT_EQ(upload_sales(shop, sale_workbook("bad_row.xlsx"), "file"), refusal("Không tìm thấy file upload"));
  // One byte over the limit, 5242881 in all. Zero bytes are no workbook, so getting the size
  // message shows that size is reported ahead of unreadable content.
  EXPECT_EQ(upload_sales(shop, std::string(5 * 1024 * 1024 + 1, '\0')),
            refusal("File vượt quá dung lượng cho phép (tối đa 5MB)"));
  // Checked after all six refusals, so neither a bad row nor an exceeded limit may leave part of
  // its file behind.
  EXPECT_EQ(shop.count("SellOrders"), 0);
}

TEST(SaleImportUpload, ImportsOnceAndSkipsTheRepeat) {
  REQUIRE_WORKBOOKS(sale_workbooks());
  SaleShop shop;
  // Taken after the shop is filled, so the later comparison measures the import alone.
  const std::int64_t books = shop.books();
  TJson accepted = upload_sales(shop, sale_workbook("sales.xlsx"));
  EXPECT_EQ(accepted["ms"], "Đã nhận file, hệ thống đang import đơn hàng. Vui lòng chờ kết quả.");
  TJson state = sale_job_state(shop, accepted);
  EXPECT_EQ(state["status"], "done") << state.dump();
  // The outcomes add up to the orders processed: 2 created + 0 skipped + 1 failed = 3. A failing
  // order doesn't stop the others from being written.
  EXPECT_EQ(state["progress"],
            (TJson{{"total", 3}, {"processedOrders", 3}, {"created", 2}, {"skipped", 0}, {"errors", 1}}));
  // One failing order gives a single entry that gathers all its reasons, split by a line break,
  // with every unknown SKU listed, so the user can correct them in one go.
  const TJson unknown = TJson::array(
      {{{"order", "Đơn #3"}, {"reason", "Không tồn tại khách hàng\nKhông tồn tại sản phẩm SKU: SKU-X, SKU-Y"}}});
  EXPECT_EQ(state["result"], (TJson{{"total", 3}, {"created", 2}, {"skipped", TJson::array()}, {"errors", unknown},
                                    {"error", nullptr}}));

  auto orders = shop.rows("SellOrders", {StoreFilter::Eq("contactId", shop.lan)});
  ASSERT_EQ(orders.size(), 1u);
  const Json& order = orders[0];
  EXPECT_EQ(order["time"], "2024-03-05T07:30:00.000Z");
  EXPECT_EQ(order["trackingTime"], (Json{{"5", "2024-03-05T07:30:00.000Z"}}));
  // Comes to 302250. The prices are those of the sale, not the product's current one: SKU-A is
  // listed at 160000 but sold here at 150000.
  EXPECT_EQ(number_of(order, "netAmount"), 2 * 150000 + 1.5 * 1500);
  // Cost does come from the product rows: 2 * 90000 + 1.5 * 1000 = 181500.
  EXPECT_EQ(number_of(order, "moneyCost"), 2 * 90000 + 1.5 * 1000);
  EXPECT_EQ(number_of(order, "noQuantity"), 3.5);
  EXPECT_EQ(number_of(order, "noProduct"), 2);
  EXPECT_EQ(number_of(order, "statusOfOrder"), 5);
  // Lan had two visits before, so this order is her third.
  EXPECT_EQ(number_of(order, "turnVisit"), 3);
  EXPECT_EQ(order["metaInfo"]["importedFromExcel"], true);
  EXPECT_EQ(order["productIds"], (Json{shop.sku_a, shop.sku_b}));
  EXPECT_EQ(shop.rows("SellLines", {StoreFilter::Eq("orderId", order["orderId"])}).size(), 2u);

  Json lan = shop.contact(shop.lan);
  EXPECT_EQ(number_of(lan, "numberOfVisit"), 3);
  // The seeded contact has no such counter, so a missing one must count from 0.
  EXPECT_EQ(number_of(lan, "noReceivedOrder"), 1);
  EXPECT_EQ(number_of(lan, "spendMoney"), 1000 + 302250);
  // The sale is later than the seeded visit of 2023, so the date moves forward.
  EXPECT_EQ(lan["lastVisited"], "2024-03-05T07:30:00.000Z");
  EXPECT_EQ(lan["lastOrderInfo"]["orderId"], order["orderId"]);
  // The walk-in customer, found by name, with a day-first time.
  auto walk_in_orders = shop.rows("SellOrders", {StoreFilter::Eq("contactId", shop.walk_in)});
  ASSERT_EQ(walk_in_orders.size(), 1u);
  EXPECT_EQ(walk_in_orders[0]["time"], "2024-03-05T07:30:00.000Z");
  // Both fields give the same instant, 14:30 at +07:00 being 07:30Z, but the tracking entry keeps
  // the form the cell reader returned while the order's time is turned into UTC.
  EXPECT_EQ(walk_in_orders[0]["trackingTime"]["5"], "2024-03-05T14:30:00+07:00");

  Json a = shop.row("Products", shop.sku_a), b = shop.row("Products", shop.sku_b);
  // Two from Lan's order and one from the walk-in customer's; SKU-B was sold to Lan alone, which
  // leaves it at 1.5.
  EXPECT_EQ(number_of(a, "noSold"), 3);
  EXPECT_EQ(number_of(b, "noSold"), 1.5);
  EXPECT_EQ(number_of(a, "noInventory"), 10);
  EXPECT_EQ(number_of(b, "noInventory"), 10);
  EXPECT_EQ(shop.books(), books);

  // The same file again: nothing new, the written orders skipped.
  TJson again = sale_job_state(shop, upload_sales(shop, sale_workbook("sales.xlsx")));
  const TJson skipped = TJson::parse(R"([{"order":"Đơn #1","reason":"Đơn hàng đã tồn tại"},
                                         {"order":"Đơn #2","reason":"Đơn hàng đã tồn tại"}])");
  // The third order wrote nothing the first time, so it fails again with the same reasons instead
  // of being listed as skipped.
  EXPECT_EQ(again["result"], (TJson{{"total", 3}, {"created", 0}, {"skipped", skipped}, {"errors", unknown},
                                    {"error", nullptr}}));
  EXPECT_EQ(shop.count("SellOrders"), 2);
  // A skipped order must not touch the customer either: still 3 visits, not 4.
  EXPECT_EQ(number_of(shop.contact(shop.lan), "numberOfVisit"), 3);
}

// An imported sale is history the shop's order counters never counted as
// received: its cancel counts it cancelled and takes nothing off the
// received orders, in a shop with no sale of its own.
TEST(SaleImportUpload, ACancelledImportedSaleLeavesTheReceivedOrdersAsTheyWere) {
  REQUIRE_WORKBOOKS(sale_workbooks());
  SaleShop shop;
  // Fatal, because without the imported orders there is nothing to cancel below.
  ASSERT_EQ(sale_job_state(shop, upload_sales(shop, sale_workbook("sales.xlsx")))["progress"]["created"], 2);
  // Read after the import and before the cancel, so the differences below belong to the cancel
  // alone.
  const Json before = shop.shop();
  auto orders = shop.rows("SellOrders", {StoreFilter::Eq("contactId", shop.lan)});
  ASSERT_EQ(orders.size(), 1u);
  // Imported orders are stored with status 5; this moves Lan's to 6, the status counted as
  // cancelled below.
  const TJson cancelled = shop.post("/sellOrder/updateStatus", {{"orderId", orders[0]["orderId"]},
                                                                {"statusOfOrder", 6},
                                                                {"time", "2024-03-06T00:00:00.000Z"}});
  ASSERT_TRUE(ok(cancelled)) << cancelled.dump();
  const Json after = shop.shop();
  EXPECT_EQ(number_of(after, "noReceivedOrder"), number_of(before, "noReceivedOrder"));
  // Being unchanged isn't enough: zero also shows that the import itself added nothing to the
  // shop's received orders, and that the cancel didn't push the counter below zero.
  EXPECT_EQ(number_of(after, "noReceivedOrder"), 0);
  EXPECT_EQ(number_of(after, "noCanceledOrder"), number_of(before, "noCanceledOrder") + 1);
}

// Twin customers and twin products: one twin buys at the counter, the other's
// same sale comes from a workbook. The orders' derived fields, search texts
// and the customers' last-order records match (but for the order's own code
// and id, the twin's phone and product), as do the customer's and the
// product's counters; a past sale counts its lines as its products, and only
// the counter sale moves the stock.
TEST(SaleImportUpload, AnImportedSaleCountsAsTheSameSaleAtTheCounter) {
  REQUIRE_WORKBOOKS(sale_workbooks());
  CreateShop shop;
  // Both twins start from this one record, so any later difference between them comes from the way
  // the sale was made. The phone is the one field that sets them apart.
  const Json customer = {{"shopId", shop.session.shopId}, {"fullName", "Chị Mai"},    {"numberOfVisit", 2},
                         {"noReceivedOrder", 2},          {"spendMoney", 1000},       {"hasTransaction", false},
                         {"lastVisited", "2023-01-01T00:00:00.000Z"}, {"active", true}};
  Json imported_customer = customer, counter_customer = customer;
  imported_customer["phone"] = "0911111111";
  counter_customer["phone"] = "0922222222";
  const std::string imported = shop.insert("Contacts", imported_customer)["contactId"];
  const std::string counter = shop.insert("Contacts", counter_customer)["contactId"];
  // Same name, stock and cost for both products, with different SKUs so that each sale lands on
  // its own twin.
  const std::string imported_product = shop.product("Áo", 10, 90000, {{"skuCode", "TWIN-A"}});
  const std::string counter_product = shop.product("Áo", 10, 90000, {{"skuCode", "TWIN-B"}, {"classifyId", "c-twin"}});

  // The same product stands on two lines at different prices, 2 * 150000 + 1 * 120000 = 420000,
  // which brings out where lines and distinct products are counted differently.
  shop.created(shop.sale(counter, {CreateShop::line(counter_product, 2, 150000),
                                   CreateShop::line(counter_product, 1, 120000)}));
  TJson state = sale_job_state(shop, upload_sales(shop, sale_workbook("counter_twin.xlsx")));
  ASSERT_EQ(state["progress"]["created"], 1) << state.dump();

  const Json by_import = shop.contact(imported), at_counter = shop.contact(counter);
  for (const char* counter_name : {"numberOfVisit", "noReceivedOrder", "spendMoney"})
    EXPECT_EQ(number_of(by_import, counter_name), number_of(at_counter, counter_name)) << counter_name;
  // A fixed figure beside the comparison, since two equally wrong counters would still match each
  // other.
  EXPECT_EQ(number_of(by_import, "spendMoney"), 1000 + 420000);
  EXPECT_EQ(by_import["hasTransaction"], at_counter["hasTransaction"]);
  EXPECT_EQ(by_import["lastVisited"], kSaleTime);
  EXPECT_EQ(at_counter["lastVisited"], kSaleTime);

  const Json sold_by_import = shop.row("Products", imported_product);
  const Json sold_at_counter = shop.row("Products", counter_product);
  EXPECT_EQ(number_of(sold_by_import, "noSold"), 3);
  EXPECT_EQ(number_of(sold_by_import, "noSold"), number_of(sold_at_counter, "noSold"));
  EXPECT_EQ(number_of(sold_by_import, "noInventory"), 10);  // sales history moves no stock
  // The counter sale takes its 2 + 1 pieces off the 10 in stock.
  EXPECT_EQ(number_of(sold_at_counter, "noInventory"), 7);

  // Finds a customer's single order. An empty object stands in when there is none, since a fatal
  // assertion can't be used in a lambda that returns a value.
  auto only_order = [&](const std::string& contact_id) {
    auto orders = shop.rows("SellOrders", {StoreFilter::Eq("contactId", contact_id)});
    EXPECT_EQ(orders.size(), 1u) << contact_id;
    return orders.empty() ? Json::object() : orders[0];
  };
  const Json imported_order = only_order(imported), counter_order = only_order(counter);
  for (const char* key : {"statusOfOrder", "kindOfOrder", "time", "receivedTime", "changeStatusTime", "trackingTime",
                          "noQuantity", "turnVisit", "productAmount", "netAmount", "moneyPay", "moneyFromCustomer",
                          "moneyCost", "moneyProfit", "typeOfMoneyId", "typeOfMoneyIds", "employeeId"})
    EXPECT_EQ(imported_order[key], counter_order[key]) << key;
  // Two lines of one product count as 1 at the counter and as 2 in the import, which is why
  // noProduct is left out of the keys compared above.
  EXPECT_EQ(counter_order["noProduct"], 1);
  EXPECT_EQ(imported_order["noProduct"], 2);
  EXPECT_EQ(imported_order["metaInfo"]["metaProducts"], counter_order["metaInfo"]["metaProducts"]);
  // The search text: the order's codes first (a counter sale has two), then
  // the customer and the notes.
  auto after_codes = [](const Json& order, const std::string& phone) {
    std::string text = order["textSearch"].get<std::string>();
    // The codes are taken off the front one by one, so this list must follow their order in the
    // text. An order without the second code skips it and keeps its next word.
    for (const char* code : {"orderCode", "optionOrderCode"}) {
      if (!order[code].is_string()) continue;
      EXPECT_EQ(text.substr(0, text.find(' ')), lower_case_full(order[code].get<std::string>())) << text;
      // Removes the code with the space after it. Without a space, npos + 1 wraps to 0 and nothing
      // is erased.
      text.erase(0, text.find(' ') + 1);
    }
    // The phones differ by design, so each is swapped for the same placeholder before the texts
    // are compared; a missing phone fails the test and returns the text as it is.
    const auto at = text.find(phone);
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? text : text.replace(at, phone.size(), "<phone>");
  };
  EXPECT_EQ(after_codes(imported_order, "0911111111"), after_codes(counter_order, "0922222222"));
  // Starts from the counter twin's record and replaces just the order id and the product ids, so
  // every other field, including ones not named here, has to match exactly.
  Json expected_last = at_counter["lastOrderInfo"];
  expected_last["orderId"] = imported_order["orderId"];
  for (Json& product : expected_last["products"]) product["productId"] = imported_product;
  EXPECT_EQ(by_import["lastOrderInfo"], expected_last);
  // One entry per line, even though both lines hold the same product; the count also rules out two
  // empty lists passing as equal.
  EXPECT_EQ(by_import["lastOrderInfo"]["products"].size(), 2u);
}

}  // namespace
