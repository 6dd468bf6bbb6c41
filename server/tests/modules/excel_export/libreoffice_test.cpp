// Every workbook family opened by LibreOffice headless: the first sheet of
// each, converted to CSV with the stored values, agrees cell by cell with
// what openpyxl reads (the cached result for formulas).
#include <gtest/gtest.h>

#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

// Exports six workbooks from one seeded shop, has LibreOffice turn the first sheet of each into
// CSV, and runs this script to compare that CSV with openpyxl's reading. Blanks must match empty
// text, numbers may differ by less than 1e-9, and other values are compared as text. The script
// prints the row count first and either the differing cells or "same" last, and the test relies on
// both ends of that output. The steps depend on each other: seed, export, convert, compare.
constexpr const char* kCompareCsv = R"PY(
import csv, sys, openpyxl
book, sheet_csv = sys.argv[1], sys.argv[2]
ws = openpyxl.load_workbook(book, data_only=True).worksheets[0]
rows = list(csv.reader(open(sheet_csv, encoding="utf-8")))
bad = []
for r, row in enumerate(ws.iter_rows(values_only=True)):
    for c, v in enumerate(row):
        s = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
        if v is None:
            ok = s == ""
        elif isinstance(v, bool):
            ok = s.upper() == str(v).upper()
        elif isinstance(v, (int, float)):
            ok = s != "" and abs(float(s) - v) < 1e-9
        else:
            ok = s == str(v)
        if not ok:
            bad.append("%d,%d: %r vs %r" % (r, c, v, s))
print("rows=%d" % ws.max_row)
print("\n".join(bad) if bad else "same")
)PY";

TEST(LibreOfficeReadsExports, EveryFamilyAgreesWithOpenpyxl) {
  auto python = openpyxl_python();
  if (!python) GTEST_SKIP() << "no python3 with openpyxl (Debian python3-openpyxl)";
  // Both tools are looked up before the shop is built, so a machine without them skips the test
  // without setting one up.
  auto soffice = soffice_path();
  if (!soffice) GTEST_SKIP() << "no LibreOffice (Debian libreoffice-calc-nogui) for the headless conversion";
  WorkbookShop shop;
  TempDir dir;
  const std::string shop_id = shop.session.shopId;
  const TJson range = {{"startTime", "2024-06-01T00:00:00.000Z"}, {"endTime", "2024-06-30T00:00:00.000Z"}};
  // Commas, quotes and, in the cash note, a line break are seeded on purpose: they are the
  // characters CSV has to quote, and a record with a line break spans two lines of the file.
  shop.seed("Contacts", {{{"contactId", "c-1"}, {"shopId", shop_id}, {"fullName", "Lan, \"Bà\""}, {"active", true},
                          {"phone", "09 01"}, {"debtFromBuyer", 12.5}}});
  shop.seed("CashBooks", {{{"shopId", shop_id}, {"time", "2024-06-10T00:00:00.000Z"}, {"type", 2}, {"amount", 2500},
                           {"contactId", "c-1"}, {"note", "dòng 1\ndòng 2"}}});
  shop.seed("SellOrders", {{{"orderId", "o-1"}, {"shopId", shop_id}, {"orderCode", "DH1"}, {"kindOfOrder", 1},
                            {"time", "2024-06-10T00:00:00.000Z"}, {"netAmount", 1000}, {"contactId", "c-1"}}});
  shop.seed("DebtGoods", {{{"debtGoodsId", "d-1"}, {"shopId", shop_id}, {"time", "2024-06-10T00:00:00.000Z"},
                           {"type", 1}, {"amount", 1.25}, {"contactId", "c-1"}}});
  shop.seed("Products", {{{"productId", "p-1"}, {"shopId", shop_id}, {"skuCode", "SP1"}, {"productName", "Trà, \"sữa\""},
                          {"active", true}, {"price", 30000}, {"priceCost", 12.5}, {"type", 1},
                          {"arrayPriceWholesales", TJson::array({{{"priceWholesale", 28000}, {"quantity", 10}}})},
                          {"ingredientIds", TJson::array({"p-1"})}, {"ingredientQuantities", {{"p-1", 2}}}}});
  const std::vector<std::string> books = {"contacts", "cash", "orders", "debts", "products", "quote"};
  shop.export_job("/tool/contact/exportAsync", TJson::object(), dir.path / "contacts.xlsx");
  shop.export_job("/tool/cashbook/exportAsync", range, dir.path / "cash.xlsx");
  shop.export_job("/tool/sellOrder/exportAsync", range, dir.path / "orders.xlsx");
  // This route answers with the link itself, so there is no job to follow and the file is
  // downloaded directly.
  shop.download(shop.post("/tool/debtGoods/export", range).value("link", ""), dir.path / "debts.xlsx");
  shop.export_job("/tool/product/exportAsync", TJson::object(), dir.path / "products.xlsx", "/tool/product/exportStatus");
  shop.export_job("/tool/product/excelPriceQuotesAsync", {{"priceListId", 1}, {"mapQuantities", {{"p-1", 12}}}},
                  dir.path / "quote.xlsx", "/tool/product/exportStatus");

  // A profile inside the temporary directory keeps this run apart from a LibreOffice already open
  // under the user's own profile. The single quotes hold the filter name, which contains spaces,
  // together as one shell argument. 44 and 34 are the character codes of the comma and the double
  // quote, which Python's csv reader expects by default.
  std::string command = *soffice + " -env:UserInstallation=file://" + (dir.path / "profile").string() +
                        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false'"
                        " --outdir " + (dir.path / "csv").string();
  // All books go into one command, so LibreOffice starts once; each CSV takes the base name of its
  // workbook.
  for (const auto& book : books) command += " " + (dir.path / (book + ".xlsx")).string();
  // The converter's output is thrown away, so success is judged below by whether each CSV exists.
  run_command(command + " >/dev/null 2>&1");
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before Python opens it.
  std::ofstream(dir.path / "compare.py") << kCompareCsv;
  for (const auto& book : books) {
    const auto csv = dir.path / "csv" / (book + ".csv");
    ASSERT_TRUE(std::filesystem::exists(csv)) << "LibreOffice did not convert " << book;
    // Error output is merged into the result, so a Python traceback fails the check for "same" and
    // appears in the message.
    std::string result = run_command(*python + " " + (dir.path / "compare.py").string() + " " +
                                     (dir.path / (book + ".xlsx")).string() + " " + csv.string() + " 2>&1");
    EXPECT_TRUE(result.ends_with("same\n")) << book << ": " << result;
    // Two sheets with nothing but a header would also compare as "same", so a row count of one has
    // to fail.
    EXPECT_FALSE(result.starts_with("rows=1\n")) << book << " has no data rows";
  }
}

}  // namespace
}  // namespace mirel::test
