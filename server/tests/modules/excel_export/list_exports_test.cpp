// The list exports read back by openpyxl: the cash book, the contacts, the
// sell and rent orders and the goods debts, each through its route, its
// status or link, and the download.
#include <gtest/gtest.h>

#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

// Seeds records straight into a shop, asks for an export over HTTP and checks the downloaded
// workbook as JSON read by openpyxl. Cash book, contacts and orders run as jobs with a status,
// while the goods debts answer with their link at once. The order within a test is fixed: shop
// settings and records first, then the export, then the reading. Expected row numbers follow from
// the seeded times, so moving a time in a seed also moves the cells checked below it.
constexpr const char* kStart = "2024-06-01T00:00:00.000Z";
// The last millisecond of June in UTC. Entries placed exactly here test that the end bound is
// included, and in the shop's local time they already fall on 1 July.
constexpr const char* kEnd = "2024-06-30T23:59:59.999Z";

// GoogleTest creates a new fixture object for each test, so records and files of one test are not
// seen by the next. The Python used for reading comes from the base class.
class ListExports : public OpenpyxlTest {
 protected:
  // Suits tests that need only the cells, since the status is dropped. The file name is fixed, so
  // a second call in the same test would use the same path; tests with several exports name their
  // own files.
  TJson export_and_read(const std::string& route, const TJson& body) {
    shop.export_job(route, body, dir.path / "book.xlsx");
    return read_workbook(python, dir.path / "book.xlsx");
  }

  WorkbookShop shop;
  TempDir dir;
};

TEST_F(ListExports, CashBookRowsPaymentsInRedAndTheTotal) {
  // The entries below store only ids. These lists supply the labels, so "fee-1" is written as
  // "Tiền điện" and "cash" as "Tiền mặt".
  shop.update_shop({{"shopName", "Tiệm Cà phê..."},
                    {"feeClassifies", TJson::array({{{"id", "fee-1"}, {"label", "Tiền điện"}}})},
                    {"typesOfMoney", TJson::array({{{"id", "cash"}, {"label", "Tiền mặt"}}})}});
  const std::string shop_id = shop.session.shopId;
  shop.seed("Contacts", {{{"contactId", "c-1"}, {"shopId", shop_id}, {"fullName", "Lan"}, {"phone", "0901"}}});
  // Three entries lie in the range and the July one lies just past it. The contact id "gone" has
  // no record, which must leave blanks and not stop the export.
  shop.seed("CashBooks",
            {{{"shopId", shop_id}, {"time", "2024-06-10T03:00:00.000Z"}, {"type", 1}, {"amount", 500000},
              {"note", "bán"}, {"typeOfMoneyId", "cash"}},
             {{"shopId", shop_id}, {"time", "2024-06-11T03:00:00.000Z"}, {"type", 2}, {"amount", 200000},
              {"classifyId", "fee-1"}, {"contactId", "c-1"}},
             {{"shopId", shop_id}, {"time", kEnd}, {"type", 3}, {"amount", 12.5}, {"contactId", "gone"}},
             {{"shopId", shop_id}, {"time", "2024-07-01T00:00:00.000Z"}, {"type", 1}, {"amount", 7}}});
  // Posted and polled by hand, because the fields of the status are checked here. The status is
  // read once without waiting, so the job must be finished by then.
  TJson accepted = shop.post("/tool/cashbook/exportAsync", {{"startTime", kStart}, {"endTime", kEnd}});
  TJson status = shop.get("/tool/product/exportStatus?jobId=" + accepted.value("jobId", ""));  // any kind's path
  // Compared as a list, so a missing, extra or reordered field fails.
  EXPECT_EQ(keys_of(status), (std::vector<std::string>{"error", "jobId", "updatedAt", "status", "link", "fileName"}));
  const std::string file_name = status.value("fileName", "");
  // The shop name ends in three dots, which fold to one before the parenthesis; a double dot would
  // make the download refuse the name.
  EXPECT_TRUE(file_name.starts_with("Thu-Chi-Tiem-Ca-phe.(")) << file_name;
  shop.download(status.value("link", ""), dir.path / "cash.xlsx");
  TJson book = read_workbook(python, dir.path / "cash.xlsx");
  ASSERT_EQ(book.size(), 1u);
  const TJson& sheet = book[0];
  EXPECT_EQ(sheet["name"], "Thu chi");
  EXPECT_EQ(cell_value(sheet, "A1"), "STT");
  EXPECT_EQ(cell_value(sheet, "J1"), "SĐT đối tượng");
  EXPECT_TRUE(sheet["cells"]["A1"]["bold"].get<bool>());
  EXPECT_NEAR(sheet["widths"]["E"].get<double>(), 40, 1);  // stored with the writer's padding
  // Newest first: the entry at the end bound, the payment, the receipt.
  EXPECT_EQ(cell_value(sheet, "B2"), "01/07/2024 06:59");
  // The type 3 entry reads as a receipt and keeps its amount positive. Only the type 2 payment in
  // the next row is negated.
  EXPECT_EQ(cell_value(sheet, "C2"), "Thu");
  EXPECT_EQ(cell_value(sheet, "F2"), 12.5);
  EXPECT_TRUE(cell_value(sheet, "I2").is_null());  // the writer keeps an empty text as a blank
  EXPECT_EQ(cell_value(sheet, "C3"), "Chi");
  EXPECT_EQ(cell_value(sheet, "D3"), "Tiền điện");
  EXPECT_EQ(cell_value(sheet, "F3"), -200000);
  EXPECT_EQ(cell_value(sheet, "I3"), "Lan");
  EXPECT_EQ(cell_value(sheet, "J3"), "0901");
  // The amount and the time of the payment are both checked, since the red marks the row and not
  // just the negative number.
  EXPECT_EQ(sheet["cells"]["F3"]["color"], "FFFF0000");
  EXPECT_EQ(sheet["cells"]["B3"]["color"], "FFFF0000");
  EXPECT_EQ(sheet["cells"]["F3"]["fmt"], "#,##0");
  EXPECT_NE(sheet["cells"]["F4"]["color"], "FFFF0000");
  EXPECT_EQ(cell_value(sheet, "F4"), 500000);
  EXPECT_EQ(cell_value(sheet, "G4"), "Tiền mặt");
  // The receipt has no classifyId. A cell left out of the file and a cell stored blank are both
  // accepted.
  EXPECT_FALSE(sheet["cells"].contains("D4") && !sheet["cells"]["D4"]["v"].is_null());
  EXPECT_EQ(cell_value(sheet, "E5"), "Tổng");
  EXPECT_EQ(cell_value(sheet, "F5"), "=SUM(F2:F4)");
  // 12.5 - 200000 + 500000 = 300012.5. The result is stored beside the formula, for readers that
  // do not calculate.
  EXPECT_EQ(sheet["cells"]["F5"]["cached"], 300012.5);
  EXPECT_EQ(sheet["cells"]["F5"]["size"], 14);
  // One header, three entries and the total make five rows, which also shows that the July entry
  // was left out.
  EXPECT_EQ(sheet["max_row"], 5);
}

// Without entries the total moves up to row 2, where a sum starting at F2 would include its own
// cell. A plain numeric 0 is expected there, with the usual number format and bold type.
TEST_F(ListExports, EmptyCashBookTotalIsZeroNotACircularFormula) {
  TJson book = export_and_read("/tool/cashbook/exportAsync", {{"startTime", kStart}, {"endTime", kEnd}});
  const TJson& sheet = book[0];
  EXPECT_EQ(cell_value(sheet, "E2"), "Tổng");
  EXPECT_EQ(cell_value(sheet, "F2"), 0);
  EXPECT_EQ(sheet["cells"]["F2"]["t"], "n");
  EXPECT_EQ(sheet["cells"]["F2"]["fmt"], "#,##0");
  EXPECT_TRUE(sheet["cells"]["F2"]["bold"].get<bool>());
}

TEST_F(ListExports, ContactsSplitByTheirCounters) {
  const std::string shop_id = shop.session.shopId;
  // Fields in more are copied last, so they override the defaults, as active does for "old". The
  // default argument is a JSON null, which the is_object test keeps out of the loop.
  auto contact = [&](const std::string& id, int visits, int supplies, const std::string& updated, TJson more = {}) {
    TJson row = {{"contactId", id}, {"shopId", shop_id}, {"fullName", "Tên " + id}, {"active", true},
                 {"numberOfVisit", visits}, {"noSupply", supplies}, {"updatedAt", updated}};
    for (auto it = more.begin(); more.is_object() && it != more.end(); ++it) row[it.key()] = it.value();
    return row;
  };
  // Each contact covers one combination: no visits and no supplies still counts as a customer,
  // both counters put the contact on both sheets, supplies alone only on the second, and an
  // inactive contact on neither.
  shop.seed("Contacts",
            {contact("new", 0, 0, "2024-06-01T00:00:00.000Z",
                     {{"phone", "0912 345 678"},
                      {"extraPhones", {"0988 1"}},
                      {"debtFromBuyer", 500000},
                      {"debtFromSeller", 200000},
                      {"lastVisited", "2024-03-05T17:30:00.000Z"},
                      {"socialNetwork", {{"email", nullptr}, {"zaloPhone", "z1"}}},
                      {"address", {{"shortAddress", "12 Lê Lợi"}}}}),
             contact("both", 2, 3, "2024-06-02T00:00:00.000Z", {{"debtFromBuyer", 100}, {"debtFromSeller", 100}}),
             contact("supplier", 0, 1, "2024-06-03T00:00:00.000Z", {{"supplyMoney", 1234567}}),
             contact("old", 5, 0, "2024-06-04T00:00:00.000Z", {{"active", false}})});
  TJson book = export_and_read("/tool/contact/exportAsync", TJson::object());
  ASSERT_EQ(book.size(), 2u);
  const TJson& customers = book[0];
  const TJson& suppliers = book[1];
  EXPECT_EQ(customers["name"], "Khách hàng");
  EXPECT_EQ(suppliers["name"], "Nhà cung cấp");
  // The walk-in customer the shop's set-up made is a customer like any
  // other, and the newest.
  EXPECT_EQ(customers["max_row"], 4);
  EXPECT_EQ(cell_value(customers, "C2"), "Khách lẻ");
  EXPECT_EQ(cell_value(customers, "C3"), "Tên both");
  // The two debts of 100 cancel out, so both debt columns show 0.
  EXPECT_EQ(cell_value(customers, "H3"), 0);
  EXPECT_EQ(cell_value(customers, "I3"), 0);
  // The first column numbers the rows from 1 below the header, so row 4 carries 3.
  EXPECT_EQ(cell_value(customers, "A4"), 3);
  EXPECT_EQ(cell_value(customers, "C4"), "Tên new");
  // Spaces are removed from each number, and the extra phones follow the main one on lines of
  // their own.
  EXPECT_EQ(cell_value(customers, "D4"), "0912345678\n09881");
  // 17:30 UTC is half past midnight of the next day at the shop.
  EXPECT_EQ(cell_value(customers, "E4"), "06/03/2024 00:30");
  // Only the difference is shown, on the side that owes: 500000 - 200000 = 300000 here and 0 in
  // the opposite column.
  EXPECT_EQ(cell_value(customers, "H4"), 300000);
  EXPECT_EQ(cell_value(customers, "I4"), 0);
  EXPECT_EQ(customers["cells"]["H4"]["fmt"], "#,##0");
  EXPECT_EQ(cell_value(customers, "K4"), "12 Lê Lợi");
  EXPECT_EQ(cell_value(customers, "M4"), "z1");
  EXPECT_TRUE(cell_value(customers, "P4").is_null());  // the writer keeps an empty text as a blank
  EXPECT_EQ(cell_value(customers, "S1"), "Skype");
  // The header and two contacts. The later updatedAt comes first, so "supplier" stands above
  // "both", and the numbering starts again at 1 on this sheet.
  EXPECT_EQ(suppliers["max_row"], 3);
  EXPECT_EQ(cell_value(suppliers, "A2"), 1);
  EXPECT_EQ(cell_value(suppliers, "C2"), "Tên supplier");
  EXPECT_EQ(cell_value(suppliers, "G2"), 1234567);
  EXPECT_EQ(cell_value(suppliers, "C3"), "Tên both");
  EXPECT_EQ(cell_value(suppliers, "K1"), "Facebook");
  EXPECT_EQ(cell_value(suppliers, "O1"), "Skype");
}

TEST_F(ListExports, SellOrdersBothSheetsAndReturnsNegated) {
  const std::string shop_id = shop.session.shopId;
  shop.update_shop({{"shopName", "Cửa hàng Số 1"}});
  shop.seed("Products", {{{"productId", "p-1"}, {"shopId", shop_id}, {"productName", "Áo"}, {"skuCode", "SKU1"},
                          {"properties", TJson::array({{{"key", "Màu"}, {"value", "Đỏ"}}})}}});
  // One sale, one return with kind -1 and one rental with kind 3, each a day older than the one
  // before, so they land in rows 2, 3 and 4 of the overview.
  shop.seed("SellOrders",
            {{{"orderId", "o-1"}, {"shopId", shop_id}, {"orderCode", "DH1"}, {"time", "2024-06-10T03:00:00.000Z"},
              {"kindOfOrder", 1}, {"orderType", 1}, {"source", 2}, {"statusOfOrder", 7}, {"netAmount", 300000},
              {"moneyPay", 100000}, {"noQuantity", 3}, {"noteImages", {"a.jpg", "b.jpg"}},
              {"addressToShip", {{"province", {{"provinceName", "Hà Nội"}}}}}},
             {{"orderId", "o-2"}, {"shopId", shop_id}, {"orderCode", "TH1"}, {"optionOrderCode", ""},
              {"time", "2024-06-09T03:00:00.000Z"}, {"kindOfOrder", -1}, {"noQuantity", 2}, {"netAmount", 150000},
              {"moneyPay", 100000}, {"productAmount", 150000}},
             {{"orderId", "o-3"}, {"shopId", shop_id}, {"orderCode", "R1"}, {"time", "2024-06-08T03:00:00.000Z"},
              {"kindOfOrder", 3}, {"statusOfOrder", 5}, {"extraInfo", {{"rentDays", 2}}}}});
  // The sale has two lines, the rental one and the return none, so the two sheets must differ in
  // which orders they show.
  shop.seed("SellLines", {{{"orderLineId", "l-1"}, {"orderId", "o-1"}, {"shopId", shop_id}, {"productId", "p-1"},
                           {"quantity", 1}, {"priceReal", 100000}, {"netAmount", 100000}},
                          {{"orderLineId", "l-2"}, {"orderId", "o-1"}, {"shopId", shop_id}, {"productId", "p-1"},
                           {"quantity", 2}, {"priceReal", 100000}, {"netAmount", 200000}},
                          {{"orderLineId", "l-3"}, {"orderId", "o-3"}, {"shopId", shop_id}, {"productId", "p-1"},
                           {"quantity", 1}, {"priceReal", 50000}, {"netAmount", 50000}, {"moneyDiscount", 0}}});

  // With includeAll the three kinds share one workbook; the later exports in this test show what
  // is left without it.
  TJson status = shop.export_job("/tool/sellOrder/exportAsync",
                                 {{"startTime", kStart}, {"endTime", kEnd}, {"includeAll", true}},
                                 dir.path / "all.xlsx");
  EXPECT_TRUE(status.value("fileName", "").starts_with("Don-Hang-Cua-hang-So-1(")) << status.dump();
  TJson book = read_workbook(python, dir.path / "all.xlsx");
  ASSERT_EQ(book.size(), 2u);
  const TJson& overview = book[0];
  const TJson& detail = book[1];
  EXPECT_EQ(overview["name"], "Tổng quan đơn hàng");
  EXPECT_EQ(detail["name"], "Chi tiết đơn hàng");
  EXPECT_EQ(overview["heights"]["1"], 28);
  EXPECT_EQ(overview["cells"]["A1"]["color"], "FFFFFFFF");
  EXPECT_EQ(overview["max_row"], 4);  // three orders, one without lines
  EXPECT_EQ(cell_value(overview, "B2"), "DH1");
  // What is still owed: 300000 net less 100000 paid.
  EXPECT_EQ(cell_value(overview, "L2"), 200000);
  EXPECT_EQ(overview["cells"]["L2"]["fmt"], "#,##0");
  EXPECT_EQ(cell_value(overview, "M2"), "Đã trả");
  EXPECT_EQ(cell_value(overview, "N2"), "Đơn online");
  EXPECT_EQ(cell_value(overview, "O2"), "Có");
  // The address holds nothing but a province, so the line is that name with no stray commas.
  EXPECT_EQ(cell_value(overview, "R2"), "Hà Nội");
  EXPECT_EQ(cell_value(overview, "T2"), "a.jpg\nb.jpg");
  EXPECT_EQ(cell_value(overview, "B3"), "TH1");
  // A return counts against the shop, so its quantity, net amount and payment change sign, while
  // the goods amount in column F stays as stored.
  EXPECT_EQ(cell_value(overview, "E3"), -2);
  EXPECT_EQ(cell_value(overview, "F3"), 150000);
  EXPECT_EQ(cell_value(overview, "J3"), -150000);
  EXPECT_EQ(cell_value(overview, "K3"), -100000);
  // Computed from the negated values: -150000 less -100000 leaves -50000.
  EXPECT_EQ(cell_value(overview, "L3"), -50000);
  EXPECT_EQ(cell_value(overview, "N3"), "Trả hàng");
  EXPECT_EQ(cell_value(overview, "O3"), "Không");
  EXPECT_EQ(cell_value(overview, "N4"), "Đơn cho thuê");
  // A header, two lines of the sale and one of the rental. The return has no lines and adds no row
  // here.
  EXPECT_EQ(detail["max_row"], 4);
  EXPECT_EQ(cell_value(detail, "D2"), "Áo");
  EXPECT_EQ(cell_value(detail, "E2"), "Màu=Đỏ");
  EXPECT_EQ(cell_value(detail, "J3"), 200000);
  EXPECT_EQ(cell_value(detail, "B4"), "R1");

  // Asking for kind 3 selects the rentals alone and also switches the file name prefix, the sheet
  // names and the columns.
  status = shop.export_job("/tool/sellOrder/exportAsync",
                           {{"startTime", kStart}, {"endTime", kEnd}, {"kindOfOrder", 3}}, dir.path / "rent.xlsx");
  EXPECT_TRUE(status.value("fileName", "").starts_with("Don-Cho-Thue-")) << status.dump();
  book = read_workbook(python, dir.path / "rent.xlsx");
  EXPECT_EQ(book[0]["name"], "Tổng quan đơn thuê");
  EXPECT_EQ(book[0]["max_row"], 2);
  EXPECT_EQ(cell_value(book[0], "C2"), "08/06/2024");
  EXPECT_EQ(cell_value(book[0], "D2"), "08/06/2024");
  EXPECT_TRUE(cell_value(book[0], "E2").is_null());
  // The number of days comes from rentDays in the order's extraInfo.
  EXPECT_EQ(cell_value(book[0], "F2"), 2);
  // Status 5 on this rental carries the same label as status 7 on the sale above.
  EXPECT_EQ(cell_value(book[0], "O2"), "Đã trả");
  EXPECT_EQ(book[1]["name"], "Chi tiết đơn thuê");
  EXPECT_EQ(cell_value(book[1], "K2"), 50000);

  // Sales only without includeAll; a fractional kind is no kind.
  status = shop.export_job("/tool/sellOrder/exportAsync",
                           {{"startTime", kStart}, {"endTime", kEnd}, {"kindOfOrder", 3.5}}, dir.path / "sales.xlsx");
  book = read_workbook(python, dir.path / "sales.xlsx");
  // The header and the one sale; the return and the rental are both filtered out.
  EXPECT_EQ(book[0]["max_row"], 2);
  EXPECT_EQ(cell_value(book[0], "B2"), "DH1");
}

TEST_F(ListExports, DebtGoodsAnswersTheLinkAtOnce) {
  const std::string shop_id = shop.session.shopId;
  shop.update_shop({{"shopName", "Cửa hàng Đức"}});
  shop.seed("Products", {{{"productId", "p-1"}, {"shopId", shop_id}, {"productName", "Gạo"}, {"unit", "kg"},
                          {"properties", TJson::array({{{"key", "Loại"}, {"value", "Dẻo"}}})}}});
  // The two entries sit exactly on the start and end bounds, and both must be exported. One names
  // an employee and the other a product for which nothing is seeded.
  shop.seed("DebtGoods",
            {{{"debtGoodsId", "d-1"}, {"shopId", shop_id}, {"time", kStart}, {"type", 2}, {"aliveStatus", 0},
              {"amount", 1.5}, {"productId", "p-1"}, {"contactName", "Bà Tư"}, {"contactPhone", "0912 345 678"},
              {"employeeId", "nobody"}},
             {{"debtGoodsId", "d-2"}, {"shopId", shop_id}, {"time", kEnd}, {"type", 5}, {"aliveStatus", 0},
              {"amount", 2}, {"productId", "gone"}}});
  TJson reply = shop.post("/tool/debtGoods/export", {{"startTime", kStart}, {"endTime", kEnd}});
  // There is no jobId or status among the fields, because the file is ready when the reply
  // arrives.
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "link", "fileName"}));
  EXPECT_TRUE(reply.value("fileName", "").starts_with("So-No-Hang-Cua-hang-Duc(")) << reply.dump();
  shop.download(reply.value("link", ""), dir.path / "debt.xlsx");
  TJson book = read_workbook(python, dir.path / "debt.xlsx");
  const TJson& sheet = book[0];
  EXPECT_EQ(sheet["name"], "Lịch sử nợ hàng");
  // Type 5 has no label, so the part before the separator is empty while the state after it is
  // still written.
  EXPECT_EQ(cell_value(sheet, "E2"), " | Đã đóng");
  EXPECT_TRUE(cell_value(sheet, "F2").is_null());
  EXPECT_TRUE(cell_value(sheet, "G2").is_null());  // the writer keeps an empty text as a blank
  // The entry names no contact id, so the name and phone stored on the entry itself are used, the
  // phone without its spaces.
  EXPECT_EQ(cell_value(sheet, "C3"), "Bà Tư");
  EXPECT_EQ(cell_value(sheet, "D3"), "0912345678");
  EXPECT_EQ(cell_value(sheet, "E3"), "Cho nợ | Đã đóng");
  EXPECT_EQ(cell_value(sheet, "G3"), "Loại=Dẻo");
  EXPECT_EQ(cell_value(sheet, "J3"), 1.5);
  // Quantities of goods may be fractional, so this format shows up to three decimals where money
  // columns show none.
  EXPECT_EQ(sheet["cells"]["J3"]["fmt"], "#,##0.###");
  EXPECT_TRUE(cell_value(sheet, "L3").is_null());
}

TEST_F(ListExports, TimeRangesAreRequired) {
  // Each route must refuse a missing end, a start that is no date and a body that is no JSON, all
  // with the same answer.
  for (const std::string route : {"/tool/cashbook/exportAsync", "/tool/sellOrder/exportAsync", "/tool/debtGoods/export"}) {
    EXPECT_EQ(shop.post(route, {{"startTime", kStart}}), refusal("Dữ liệu không hợp lệ")) << route;
    EXPECT_EQ(shop.post(route, {{"startTime", "yesterday"}, {"endTime", kEnd}}), refusal("Dữ liệu không hợp lệ"));
    // Sent through the raw client, since shop.post takes a JSON value. A valid token goes along,
    // so the refusal is about the body and not the caller.
    auto raw = shop.server->client().Post(route, shop.server->headers(shop.token()), "not json", "text/plain");
    // The loop must stop here if no response came, because the next line dereferences it.
    ASSERT_TRUE(raw);
    EXPECT_EQ(TJson::parse(raw->body), refusal("Dữ liệu không hợp lệ")) << route;
  }
  // After nine refused requests no file may be left behind. The check throws if the directory
  // itself does not exist.
  EXPECT_TRUE(std::filesystem::is_empty(shop.exports_dir()));
}

}  // namespace
}  // namespace mirel::test
