// The debt detail report: its number and word forms, the request checks,
// and POST /tool/paybook/excelReportAsync on books made by the sale and
// money routes, each scope read back by openpyxl.
#include <gtest/gtest.h>

#include "sale_create_fixture.hpp"
#include "modules/excel_export/debt_report_data.hpp"
#include "modules/excel_export/debt_report_workbook.hpp"
#include "modules/excel_export/spelled_amount.hpp"
#include "modules/money/book_kinds.hpp"
#include "workbook_reader.hpp"

namespace mirel {
namespace {

TEST(DebtReportTexts, GroupedNumbersWordsAndCurrency) {
  const std::pair<double, std::string> numbers[] = {
      {1234567, "1.234.567"}, {-1234, "-1.234"}, {0, "0"},          {-0.0, "0"},
      {999, "999"},           {1500000, "1.500.000"}, {1500000.5, "1.500.000,5"}, {-0.25, "-0,25"},
      {1e20, "100.000.000.000.000.000.000"},
  };
  // Dots group the thousands and a comma marks the decimals, so 1500000.5 becomes "1.500.000,5".
  // Negative zero must lose its sign, and 1e20 must come out digit by digit, not in exponent form.
  for (const auto& [value, text] : numbers) EXPECT_EQ(format_grouped_number(value), text) << value;
  EXPECT_EQ(spell_signed_amount(0), "không");
  EXPECT_EQ(spell_signed_amount(-25), "âm " + spell_amount_vietnamese(25));
  // Guards the check above it: if the speller returned an empty text, both sides there would be
  // just "âm " and still agree.
  EXPECT_FALSE(spell_amount_vietnamese(25).empty());
  // The lookup is case-sensitive: "VND" gives "đồng", while "vnd" is unknown and comes back as its
  // own text, like "THB". A currency that is null or not text gives an empty symbol.
  const std::pair<Json, std::string> symbols[] = {{"VND", "đồng"}, {"USD", "$"}, {"SGD", "$"}, {"JPY", "¥"},
                                                  {"KRW", "₩"},    {"EUR", "€"}, {"GBP", "£"}, {"vnd", "vnd"},
                                                  {"THB", "THB"},  {nullptr, ""}, {5, ""}};
  for (const auto& [currency, symbol] : symbols)
    EXPECT_EQ(debt_report_currency_symbol(Json{{"currency", currency}}), symbol) << currency.dump();
  // debtAmount is the balance after the entry, and the function undoes the entry to get the one
  // before. Type 22 lowered the debt, so 400 + 100 = 500; type 2 raised it, so 400 - 100 = 300.
  // Type and amount may also be stored as text.
  const std::pair<Json, double> before[] = {
      {{{"type", 22}, {"amount", 100}, {"debtAmount", 400}}, 500},
      {{{"type", 2}, {"amount", 100}, {"debtAmount", 400}}, 300},
      {{{"type", "1"}, {"amount", "100"}, {"debtAmount", 400}}, 300},
      {{{"type", 44}, {"amount", 50}, {"debtAmount", 0}}, 50},
  };
  for (const auto& [row, debt] : before) EXPECT_EQ(pay_book_debt_before(row), debt) << row.dump();
}

TEST(DebtReportRequest, ChecksInOrder) {
  // Start and end are the same instant, which is accepted: only a start later than the end is
  // refused.
  const Json body = {{"startTime", "2024-05-01T00:00:00.000Z"}, {"endTime", "2024-05-01T00:00:00.000Z"},
                     {"contactId", "c"}};
  auto query = [](std::map<std::string, std::string> params) { return QueryParams{std::move(params), {}}; };
  auto defaults = check_debt_report_request(body, query({}));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->kind, 1);
  EXPECT_EQ(defaults->scope, "range");
  EXPECT_FALSE(defaults->include_no_debt_orders);
  // The type is read as a signed whole number, so "+2" means 2. The flag is switched on by "1";
  // the word "true" is among the refused values below.
  auto asked = check_debt_report_request(body, query({{"type", "+2"}, {"scope", "open"}, {"includeNoDebtOrders", "1"}}));
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->kind, 2);
  EXPECT_EQ(asked->scope, "open");
  EXPECT_TRUE(asked->include_no_debt_orders);
  // An empty type is refused and does not fall back to the default of 1, which applies only when
  // the parameter is absent. The scope must match in case, and a contactId that is a number is not
  // converted to text.
  const std::pair<Json, std::map<std::string, std::string>> refused[] = {
      {Json::object(), {}},
      {{{"startTime", "2024-05-01T00:00:00.000Z"}, {"endTime", "2024-05-01T00:00:00.000Z"}, {"contactId", 5}}, {}},
      {body, {{"type", "3"}}},
      {body, {{"type", ""}}},
      {body, {{"scope", "Open"}}},
      {body, {{"includeNoDebtOrders", "true"}}},
  };
  for (const auto& [b, q] : refused) {
    auto checked = check_debt_report_request(b, query(q));
    ASSERT_FALSE(checked) << b.dump();
    EXPECT_EQ(checked.error().text(), ApiError::code("validate").text()) << b.dump();
  }
  // One millisecond past the end is enough to be refused, so the comparison must keep the
  // milliseconds. This case has its own message, unlike the malformed requests above, which share
  // the validate error.
  Json late = body;
  late["startTime"] = "2024-05-01T00:00:00.001Z";
  auto inverted = check_debt_report_request(late, query({}));
  ASSERT_FALSE(inverted);
  EXPECT_EQ(inverted.error().text(), make_invalid_data_error("Ngày bắt đầu không được lớn hơn ngày kết thúc").text());
}

}  // namespace

namespace test {
namespace {

// Lan's receivable side: a manual debt paid off (the zero point), then a sale
// of 100000 with 30000 paid and a manual debt of 5000.
struct ReportShop : CreateShop {
  // Member initialisers run after the CreateShop base is built and before the constructor body, in
  // the order of declaration. The body can therefore already post entries for this contact and
  // sell this product.
  std::string lan = create_contact({{"fullName", "Chị Lan"}, {"phone", "0913000333"}});
  std::string hat = product("Mũ", 100, 20000, {{"skuCode", "MU-1"}});
  std::string paid_off;
  std::string sale_id;

  // The balance runs 40000, 0, 70000, 75000 through the steps below. The tests' expected rows and
  // totals depend on these amounts and on this order, so a change here has to be carried through
  // to them.
  ReportShop() {
    set("Shops", "shopId", session.shopId, Json{{"currency", "VND"}, {"shopName", "Tiệm Đông"}});
    paid_off = debt(40000, "2024-05-01T03:00:00.000Z", "");
    // mapAmount assigns the payment to the debt by its id, so the debt has to be created first.
    // Paying the full 40000 brings the balance to zero, which is where the cycle scope starts
    // counting.
    TJson paid = post("/paybook/payV2", {{"contactId", lan}, {"amount", 40000}, {"time", "2024-05-02T03:00:00.000Z"},
                                         {"typeOfMoneyId", std::string(kCashSource)}, {"mapAmount", {{paid_off, 40000}}}});
    // A reply without an "error" key yields "?", which is not null, so it fails here just as a
    // reported error does. Only EXPECT can be used in a constructor, because the fatal ASSERT
    // macros return from the function.
    EXPECT_EQ(paid.value("error", TJson("?")), nullptr) << paid.dump();
    sale_id = created(sale(lan, {line(hat, 2, 50000)}, {{"moneyPay", 30000}, {"moneyFromCustomer", 30000}}))
                  .value("orderId", "");
    debt(5000, "2024-05-07T02:30:00.000Z", "Mượn");
  }
  std::string debt(double amount, const std::string& time, const std::string& note) {
    TJson reply = post("/paybook/create", {{"contactId", lan}, {"type", 2}, {"amount", amount}, {"time", time},
                                           {"note", note}, {"typeOfMoneyId", std::string(kCashSource)}});
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    // A refused entry gives an empty id, after the check above has already recorded the failure.
    return reply.contains("payBook") ? reply["payBook"].value("payBookId", "") : "";
  }
  // The report of the query and body, downloaded and read by openpyxl: its
  // one sheet, and the status record's file name in `file_name`.
  TJson report(const std::string& python, const std::filesystem::path& into, const std::string& query,
               const TJson& body, std::string* file_name = nullptr) {
    TJson accepted = post("/tool/paybook/excelReportAsync" + query, body);
    EXPECT_EQ(accepted.value("processing", false), true) << accepted.dump();
    // The status is asked for once, with no waiting or retry, so the tests rely on the file being
    // ready by the time this request is answered.
    TJson status = get("/tool/paybook/exportStatus?jobId=" + accepted.value("jobId", "?"));
    if (file_name != nullptr) *file_name = status.value("fileName", "");
    const std::string link = status.value("link", "");
    // Only the part from "/tool/files/" on is requested, because the client is already bound to
    // the test server and any host in front of it must be dropped.
    auto got = server->client().Get(link.substr(link.find("/tool/files/")));
    EXPECT_TRUE(got && got->status == 200) << link;
    // The check above records a failure but does not stop. Without a response there is no body to
    // read, so the function has to leave here.
    if (!got) return TJson();
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the reader opens the file. Binary mode keeps the workbook's bytes unchanged.
    std::ofstream(into, std::ios::binary) << got->body;
    TJson book = read_workbook(python, into);
    EXPECT_EQ(book.size(), 1u);
    return book.empty() ? TJson() : book[0];
  }
  TJson body(const std::string& start, const std::string& end) const {
    return {{"startTime", start}, {"endTime", end}, {"contactId", lan}};
  }
};

// The note the sale gives its debt, which the entry shows in place of its
// kind label.
constexpr const char* kSaleNote = "Ghi nợ cho đơn HD07050001";

TJson report_cell(const TJson& sheet, const std::string& ref) {
  const TJson& cells = sheet["cells"];
  // The presence test is needed because indexing a const JSON object with a missing key is
  // undefined. An unwritten cell reads as null.
  return cells.contains(ref) ? cells[ref]["v"] : TJson();
}
// The texts of column D (info) from the first data row down.
std::vector<TJson> info_column(const TJson& sheet, int header_row) {
  std::vector<TJson> values;
  // The last row is included, and rows with nothing in D stay in the list as null, so positions in
  // the result still match sheet rows.
  for (int r = header_row + 1; r <= sheet["max_row"].get<int>(); ++r)
    values.push_back(report_cell(sheet, "D" + std::to_string(r)));
  return values;
}

class DebtReport : public OpenpyxlTest {
 protected:
  // GoogleTest builds a new fixture for each test, so changes to the shop's currency or the
  // contact's debt do not leak into another test.
  ReportShop shop;
  TempDir dir;
};

TEST_F(DebtReport, RangeWithLinesPrepaymentAndBalances) {
  std::string name;
  // The start is accepted without "T" or a zone. The end, 16:59:59.999Z, is the last millisecond
  // of 31 May at UTC+7, the offset that the cycle test's heading shows too.
  TJson sheet = shop.report(python, dir.path / "range.xlsx", "",
                            shop.body("2024-05-01 00:00:00", "2024-05-31T16:59:59.999Z"), &name);
  // The contact's name loses its accents and its space becomes a hyphen. Only the beginning is
  // compared, leaving the rest of the name open.
  EXPECT_TRUE(name.starts_with("Bao-Cao-Cong-No-Chi-Lan(")) << name;
  EXPECT_EQ(sheet["name"], "Công nợ phải thu");
  EXPECT_EQ(report_cell(sheet, "A1"), "Báo cáo chi tiết công nợ phải thu");
  EXPECT_EQ(report_cell(sheet, "A2"), "Từ ngày 01/05/2024 đến ngày 31/05/2024");
  EXPECT_EQ(report_cell(sheet, "A3"), "Đối tác: Chị Lan    -     ĐT: 0913000333");
  EXPECT_EQ(report_cell(sheet, "A5"), "Dư nợ đầu kỳ: 0 (không đồng)");
  // The closing balance is the opening 0 + 40000 - 40000 + 70000 + 5000 = 75000.
  EXPECT_EQ(report_cell(sheet, "A6"), "Dư nợ cuối kỳ: 75.000 (" + spell_amount_vietnamese(75000) + " đồng)");
  EXPECT_TRUE(report_cell(sheet, "A7").get<std::string>().starts_with("Ngày xuất báo cáo: "));
  EXPECT_EQ(report_cell(sheet, "K8"), "Dư nợ sau giao dịch");
  // These are rows 9 to 14. An entry without a note shows its bare label, and "Mượn" is added in
  // brackets. The null is the prepayment row, whose text sits in column C.
  EXPECT_EQ(info_column(sheet, 8), (std::vector<TJson>{"Shop cho nợ", "Trả nợ", kSaleNote, "Mũ", nullptr, "Shop cho nợ(Mượn)"}));
  // The sale: its entry, its line, the prepayment over C..F.
  EXPECT_EQ(report_cell(sheet, "I11"), 70000);
  EXPECT_EQ(report_cell(sheet, "K11"), 70000);
  EXPECT_EQ(report_cell(sheet, "B12"), "MU-1");
  // The line and the prepayment explain the entry's amount: 100000 - 30000 = 70000, the value in
  // I11.
  EXPECT_EQ(report_cell(sheet, "H12"), 100000);
  EXPECT_EQ(report_cell(sheet, "C13"), "Trả trước");
  EXPECT_EQ(report_cell(sheet, "H13"), -30000);
  EXPECT_EQ(report_cell(sheet, "J10"), 40000);  // the payment as income
  // The amounts stay real numbers and get their grouping from the cell format, unlike the balances
  // in the heading, which are written out as text.
  EXPECT_EQ(sheet["cells"]["H12"]["fmt"], "#,##0");
  EXPECT_TRUE(sheet["cells"]["I11"]["bold"].get<bool>());
  EXPECT_EQ(sheet["cells"]["I11"]["color"], "FFFF0000");
  EXPECT_NE(std::find(sheet["merged"].begin(), sheet["merged"].end(), "C13:F13"), sheet["merged"].end());

  // An empty range after the books: the opening is the newest older entry.
  TJson later = shop.report(python, dir.path / "later.xlsx", "?type=1",
                            shop.body("2024-06-01T00:00:00.000Z", "2024-06-02T00:00:00.000Z"));
  EXPECT_EQ(report_cell(later, "A5"), "Dư nợ đầu kỳ: 75.000 (" + spell_amount_vietnamese(75000) + " đồng)");
  EXPECT_EQ(report_cell(later, "A6"), "Dư nợ cuối kỳ: 75.000 (" + spell_amount_vietnamese(75000) + " đồng)");
  // Row 8 is the header, so no data row follows it, and the opening and closing balances are
  // equal.
  EXPECT_EQ(later["max_row"], 8);
}

TEST_F(DebtReport, CycleOpenAndTheOpenFallback) {
  const TJson body = shop.body("2024-05-07T00:00:00.000Z", "2024-05-07T23:00:00.000Z");
  TJson cycle = shop.report(python, dir.path / "cycle.xlsx", "?scope=cycle", body);
  EXPECT_EQ(report_cell(cycle, "A1"), "Công nợ phải thu từ lần hết nợ gần nhất");
  // The heading takes its start from the payment that cleared the debt, 03:00Z shown as 10:00, and
  // not from the requested 7 May. Its end is left unchecked.
  EXPECT_TRUE(report_cell(cycle, "A2").get<std::string>().starts_with("Sau lần hết nợ ngày 02/05/2024 10:00 đến ngày "));
  EXPECT_EQ(report_cell(cycle, "A5"), "Dư nợ đầu kỳ: 0 (không đồng)");
  // The first debt and its payment are left out because they lie at or before the zero point.
  EXPECT_EQ(info_column(cycle, 8), (std::vector<TJson>{kSaleNote, "Mũ", nullptr, "Shop cho nợ(Mượn)"}));

  TJson open = shop.report(python, dir.path / "open.xlsx", "?scope=open&includeNoDebtOrders=1", body);
  EXPECT_EQ(open["name"], "Các khoản còn phải thu");
  EXPECT_EQ(report_cell(open, "A1"), "Các khoản khách còn phải thanh toán");
  // Only unpaid debts count: 70000 + 5000. The first 40000 was paid off and adds nothing.
  EXPECT_EQ(report_cell(open, "A5"), "Tổng còn phải thanh toán: 75.000 (" + spell_amount_vietnamese(75000) + " đồng)");
  EXPECT_EQ(report_cell(open, "I7"), "Tiền nợ ban đầu");
  // The header is in row 7 here, one row higher than in the other scopes, so the data starts at
  // row 8.
  EXPECT_EQ(info_column(open, 7), (std::vector<TJson>{kSaleNote, "Mũ", nullptr, "Shop cho nợ(Mượn)"}));
  EXPECT_EQ(report_cell(open, "J8"), 0);
  // The 30000 paid with the order is already off the debt: 70000 is still open, and J8 stays 0.
  EXPECT_EQ(report_cell(open, "K8"), 70000);

  // Open debts that disagree with the contact's total fall back to the cycle
  // with the note; an unknown currency prints its own code.
  shop.set_contact(shop.lan, Json{{"debtFromBuyer", 1500000}});
  shop.set("Shops", "shopId", shop.session.shopId, Json{{"currency", "vnd"}});
  TJson fallback = shop.report(python, dir.path / "fallback.xlsx", "?scope=open", body);
  EXPECT_EQ(fallback["name"], "Công nợ phải thu");
  EXPECT_EQ(report_cell(fallback, "A1"), "Công nợ phải thu từ lần hết nợ gần nhất");
  EXPECT_EQ(report_cell(fallback, "A7"),
            "Lưu ý: Tổng các khoản còn nợ (75.000) chưa khớp tổng công nợ (1.500.000). Báo cáo được chuyển sang các "
            "phát sinh từ lần hết nợ gần nhất để tránh bỏ sót.");
  EXPECT_EQ(report_cell(fallback, "A5"), "Dư nợ đầu kỳ: 0 (không vnd)");
  // Checks every text cell, so that a missing value cannot surface as the word "undefined" in any
  // label. Number cells are skipped because reading them as a string would throw.
  for (const auto& [ref, cell] : fallback["cells"].items()) {
    if (cell["v"].is_string()) {
      EXPECT_EQ(cell["v"].get<std::string>().find("undefined"), std::string::npos) << ref;
    }
  }
}

TEST_F(DebtReport, Refusals) {
  const TJson invalid = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
  const TJson body = shop.body("2024-05-01T00:00:00.000Z", "2024-05-02T00:00:00.000Z");
  EXPECT_EQ(shop.post("/tool/paybook/excelReportAsync?scope=Open", body), invalid);
  EXPECT_EQ(shop.post("/tool/paybook/excelReportAsync", shop.body("2024-05-02T00:00:00.000Z", "2024-05-01T00:00:00.000Z")),
            (TJson{{"error", "ERROR"}, {"ms", "Ngày bắt đầu không được lớn hơn ngày kết thúc"}}));
  // The body stays valid in form, so the refusal can only come from looking up the contact.
  TJson stranger = body;
  stranger["contactId"] = "someone-else";
  EXPECT_EQ(shop.post("/tool/paybook/excelReportAsync", stranger),
            (TJson{{"error", "ERROR"}, {"ms", "Không tìm thấy khách hàng"}}));
  EXPECT_EQ(shop.server->post("/tool/paybook/excelReportAsync", body, "nobody"), (TJson{{"error", "not auth"}}));
}

}  // namespace
}  // namespace test
}  // namespace mirel
