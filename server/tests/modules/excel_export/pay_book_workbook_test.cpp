// The pay-book workbook (POST /tool/paybook/exportAsync) on debts and a
// payment made by the money routes, with seeded entries for the states the
// routes do not make (a retired entry, an unknown type, a contact gone):
// seven sheets in order, their rows, the totals, read back by openpyxl and
// once through LibreOffice.
#include <gtest/gtest.h>

#include <set>

#include "modules/money/book_kinds.hpp"
#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

// Exports the pay book of a prepared shop and checks its seven sheets by position. The shop's
// constructor makes contacts, debts and a payment over HTTP and then seeds the odd cases directly,
// so each test starts with the same books. The main test follows those amounts through summaries,
// history and debt sheets, then lets LibreOffice save the file again and compares the totals. The
// second covers a period without entries and refused requests. Changing one seeded amount shifts
// several totals at once.
const TJson kPayBookRange = {{"startTime", "2024-06-01T00:00:00.000Z"}, {"endTime", "2024-06-30T00:00:00.000Z"}};
// The order matters as much as the names, because the tests pick sheets by index: 0 and 1 are the
// summaries, 2 the history and 3 to 6 the debt sheets.
const std::vector<std::string> kPayBookSheets = {"Khách hàng cần thu", "Khách hàng cần trả", "Lịch sử chi tiết",
                                                 "Khoản nợ cần thu",   "Khoản nợ cần trả",   "Khoản cho nợ",
                                                 "Khoản mượn nợ"};

// The constructor works in a fixed order, since each step needs ids returned by the one before:
// contacts, debts, then the payment. Lan ends up owing 300000 + 50000 - 150000 = 200000, and the
// shop owes Minh 80000.
struct PayBookBooks : WorkbookShop {
  std::string lan;
  std::string minh;
  // The ids of Lan's two debts, used as keys when the payment is divided between them.
  std::string lent_a;
  std::string lent_b;

  PayBookBooks() {
    update_shop({{"shopName", "Cửa hàng Đông"}});
    lan = contact("Lan", "0901234567");
    minh = contact("Minh", "0907654321");
    // Type 2 is money lent to the contact and type 1, used for Minh, is money borrowed; the
    // history sheet spells both out.
    lent_a = debt(lan, 2, 300000, "2024-06-05T03:00:00.000Z");
    lent_b = debt(lan, 2, 50000, "2024-06-07T03:00:00.000Z");
    debt(minh, 1, 80000, "2024-06-09T03:00:00.000Z");
    // The parts in mapAmount add up to the 150000 paid. The first debt keeps 200000 open and the
    // second falls to 0, which later separates the open debts from the full list.
    TJson paid = post("/paybook/payV2", {{"contactId", lan}, {"amount", 150000}, {"time", "2024-06-08T03:00:00.000Z"},
                                         {"typeOfMoneyId", std::string(kCashSource)},
                                         {"mapAmount", {{lent_a, 100000}, {lent_b, 50000}}}});
    // Success is an error field that is present and null. A reply without the field falls back to
    // "?" and fails as well.
    EXPECT_EQ(paid.value("error", TJson("?")), nullptr) << paid.dump();
    const std::string shop_id = session.shopId;
    // Hoa has a debt on the contact record but no entries, so a summary built from entries would
    // miss her. The inactive contact's 99 must not be counted.
    seed("Contacts", {{{"contactId", "c-hoa"}, {"shopId", shop_id}, {"fullName", "Hoa"}, {"phone", "09 12\t34"},
                       {"active", true}, {"debtFromBuyer", 5000}},
                      {{"contactId", "c-off"}, {"shopId", shop_id}, {"fullName", "Nghỉ"}, {"active", false},
                       {"debtFromBuyer", 99}}});
    // The first entry points to a contact that does not exist, the second has an unknown type and
    // lies exactly on the end bound, and the third falls in July and must appear on no sheet.
    seed("PayBooks", {{{"shopId", shop_id}, {"contactId", "c-gone"}, {"type", 2}, {"amount", 7}, {"paid", 0},
                       {"remain", 7}, {"aliveStatus", 0}, {"time", "2024-06-10T03:00:00.000Z"}},
                      {{"shopId", shop_id}, {"contactId", lan}, {"type", 5}, {"amount", 1}, {"remain", 0},
                       {"aliveStatus", 1}, {"time", "2024-06-30T00:00:00.000Z"}},
                      {{"shopId", shop_id}, {"contactId", lan}, {"type", 2}, {"amount", 9}, {"remain", 9},
                       {"aliveStatus", 1}, {"time", "2024-07-01T00:00:00.000Z"}}});
  }
  // GoogleTest's fatal assertions work only in functions returning void, so this helper records a
  // failure and returns an empty id if the reply holds no customer.
  std::string contact(const std::string& name, const std::string& phone) {
    TJson answer = post("/contact/create", {{"fullName", name}, {"phone", phone}});
    EXPECT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
    return answer.contains("customer") ? answer["customer"].value("contactId", "") : "";
  }
  std::string debt(const std::string& contact_id, int type, double amount, const std::string& time) {
    TJson reply = post("/paybook/create", {{"contactId", contact_id}, {"type", type}, {"amount", amount},
                                           {"time", time}, {"typeOfMoneyId", std::string(kCashSource)}});
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return reply.contains("payBook") ? reply["payBook"].value("payBookId", "") : "";
  }
};

std::vector<std::string> sheet_names(const TJson& book) {
  std::vector<std::string> names;
  for (const TJson& sheet : book) names.push_back(sheet["name"]);
  return names;
}

// The values of one column from row 2 down to `last` (1-based).
std::vector<TJson> column_values(const TJson& sheet, char col, int last) {
  std::vector<TJson> values;
  // The column is a single letter, so only A to Z can be read. Blank cells come back as null and
  // keep their place in the list.
  for (int r = 2; r <= last; ++r) values.push_back(cell_value(sheet, std::string(1, col) + std::to_string(r)));
  return values;
}

class PayBookWorkbook : public OpenpyxlTest {
 protected:
  PayBookBooks shop;
  TempDir dir;
};

TEST_F(PayBookWorkbook, SevenSheetsRowsAndTotals) {
  TJson status = shop.export_job("/tool/paybook/exportAsync", kPayBookRange, dir.path / "so.xlsx",
                                 "/tool/paybook/exportStatus");
  EXPECT_TRUE(status.value("fileName", "").starts_with("So-No-Cua-hang-Dong(")) << status.dump();
  TJson book = read_workbook(python, dir.path / "so.xlsx");
  ASSERT_EQ(sheet_names(book), kPayBookSheets);

  // Summaries: the active contacts with a debt of their side.
  const TJson& owe_shop = book[0];
  EXPECT_EQ(owe_shop["max_row"], 4);
  // Collected into a set because the order of the two debtors is not part of the expectation;
  // Hoa's row is then looked up before her phone is checked.
  std::set<std::string> names = {cell_value(owe_shop, "B2"), cell_value(owe_shop, "B3")};
  EXPECT_EQ(names, (std::set<std::string>{"Lan", "Hoa"}));
  const char* hoa_row = cell_value(owe_shop, "B2") == "Hoa" ? "C2" : "C3";
  // The tab is removed along with the space.
  EXPECT_EQ(cell_value(owe_shop, hoa_row), "091234");
  EXPECT_EQ(cell_value(owe_shop, "C4"), "Tổng cần thu");
  EXPECT_EQ(cell_value(owe_shop, "D4"), "=SUM(D2:D3)");
  // Lan's remaining 200000 plus Hoa's 5000.
  EXPECT_EQ(owe_shop["cells"]["D4"]["cached"], 205000);
  EXPECT_EQ(owe_shop["heights"].value("4", TJson()), 20);
  const TJson& shop_owes = book[1];
  EXPECT_EQ(cell_value(shop_owes, "B2"), "Minh");
  EXPECT_EQ(cell_value(shop_owes, "D2"), 80000);
  EXPECT_EQ(cell_value(shop_owes, "D1"), "Tiền nợ cần trả");

  // History: every entry of the period, retired ones too, newest first (the
  // unknown type's empty action is kept as a blank).
  const TJson& history = book[2];
  // The header and six entries: three debts, one payment and the two seeded ones inside the
  // period.
  EXPECT_EQ(history["max_row"], 7);
  EXPECT_EQ(column_values(history, 'E', 7),
            (std::vector<TJson>{nullptr, "Tôi cho nợ", "Tôi mượn nợ", "Khách trả nợ", "Tôi cho nợ", "Tôi cho nợ"}));
  EXPECT_EQ(column_values(history, 'A', 7), (std::vector<TJson>{1, 2, 3, 4, 5, 6}));
  // Midnight UTC on 30 June is 07:00 at the shop, and an entry exactly on the end bound is still
  // included.
  EXPECT_EQ(cell_value(history, "B2"), "30/06/2024 07:00");
  EXPECT_TRUE(cell_value(history, "C3").is_null());  // the contact is gone
  EXPECT_EQ(cell_value(history, "F5"), 150000);

  // Debt sheets: open receivables, open payables, all lent, all borrowed.
  struct Expect {
    std::size_t sheet;
    std::vector<TJson> remains;
    const char* label;
    double total;
  };
  // The settled debt with 0 remaining shows only on sheet 5, which lists everything lent, so
  // sheets 3 and 5 differ in rows but share the total 7 + 200000 = 200007. The type 5 entry is on
  // none of them.
  const Expect expects[] = {{3, {7, 200000}, "Tổng cần thu", 200007},
                            {4, {80000}, "Tổng cần trả", 80000},
                            {5, {7, 0, 200000}, "Tổng cần thu", 200007},
                            {6, {80000}, "Tổng cần trả", 80000}};
  for (const Expect& e : expects) {
    const TJson& sheet = book[e.sheet];
    // Data starts in row 2, so three values end in row 4 and their total stands in row 5.
    const int last = static_cast<int>(e.remains.size()) + 1;
    EXPECT_EQ(column_values(sheet, 'G', last), e.remains) << sheet["name"];
    const std::string total = std::to_string(last + 1);
    EXPECT_EQ(cell_value(sheet, "C" + total), e.label) << sheet["name"];
    EXPECT_EQ(cell_value(sheet, "G" + total), "=SUM(G2:G" + std::to_string(last) + ")") << sheet["name"];
    EXPECT_EQ(sheet["cells"]["G" + total]["cached"], e.total) << sheet["name"];
    EXPECT_EQ(sheet["cells"]["G" + total]["size"], 14);
    EXPECT_EQ(sheet["heights"].value(total, TJson()), 20) << sheet["name"];
  }
  EXPECT_EQ(cell_value(book[3], "G1"), "Cần thu");
  EXPECT_EQ(cell_value(book[4], "G1"), "Cần trả");
  EXPECT_EQ(book[3]["cells"]["E3"]["fmt"], "#,##0");

  // LibreOffice opens the book, keeps the sheet order and recomputes the sums.
  auto soffice = soffice_path();
  // The checks above have already run by now, so only the round trip is lost without LibreOffice.
  if (!soffice) GTEST_SKIP() << "no LibreOffice (Debian libreoffice-calc-nogui) for the headless round trip";
  // A separate profile keeps this run away from the user's own LibreOffice, and a separate output
  // directory keeps the converted so.xlsx from replacing its source.
  run_command(*soffice + " -env:UserInstallation=file://" + (dir.path / "profile").string() +
              " --headless --convert-to xlsx --outdir " + (dir.path / "lo").string() + " " +
              (dir.path / "so.xlsx").string() + " >/dev/null 2>&1");
  ASSERT_TRUE(std::filesystem::exists(dir.path / "lo" / "so.xlsx")) << "LibreOffice did not convert the book";
  TJson again = read_workbook(python, dir.path / "lo" / "so.xlsx");
  EXPECT_EQ(sheet_names(again), kPayBookSheets);
  EXPECT_EQ(again[3]["cells"]["G4"]["cached"], 200007);
  EXPECT_EQ(again[0]["cells"]["D4"]["cached"], 205000);
}

TEST_F(PayBookWorkbook, EmptyPeriodAndRefusals) {
  // One bound is text without a time zone and the other a number of milliseconds, so both
  // notations have to be accepted. The number is midnight UTC at the start of 2023, long before
  // the first entry.
  const TJson empty = {{"startTime", "2023-01-01 00:00:00"}, {"endTime", 1672531200000}};
  shop.export_job("/tool/paybook/exportAsync", empty, dir.path / "empty.xlsx", "/tool/paybook/exportStatus");
  TJson book = read_workbook(python, dir.path / "empty.xlsx");
  ASSERT_EQ(sheet_names(book), kPayBookSheets);
  // The history has no total row, so only the header is left.
  EXPECT_EQ(book[2]["max_row"], 1);
  for (std::size_t s = 3; s < 7; ++s) {
    EXPECT_EQ(cell_value(book[s], "G2"), 0) << book[s]["name"];  // no formula over its own cell
    EXPECT_EQ(book[s]["max_row"], 2);
  }
  // The header, Lan, Hoa and the total are still there, since the balances come from the contacts.
  EXPECT_EQ(book[0]["max_row"], 4);  // the summaries do not depend on the period

  const TJson invalid = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
  EXPECT_EQ(shop.post("/tool/paybook/exportAsync", {{"startTime", "2024-06-01T00:00:00.000Z"}}), invalid);
  EXPECT_EQ(shop.post("/tool/paybook/exportAsync", TJson::object()), invalid);
  // The body is the valid range used above, so this answer can only be about the caller.
  EXPECT_EQ(shop.server->post("/tool/paybook/exportAsync", kPayBookRange, "nobody"), (TJson{{"error", "not auth"}}));
}

}  // namespace
}  // namespace mirel::test
