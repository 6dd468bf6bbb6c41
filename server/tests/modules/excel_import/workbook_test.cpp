// The workbook reader on packages written by openpyxl, LibreOffice,
// libxlsxwriter and by hand (typed cells, date systems, hidden, wide and
// sparse sheets, broken packages), and the importers' cell operations.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>
#include <limits>

#include "backup/zip_writer.hpp"
#include "modules/excel_import/workbook.hpp"
#include "text/zip_archive.hpp"
#include "workbook_fixtures.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::string> row_texts(const ImportSheet& sheet, std::uint32_t row) {
  std::vector<std::string> out;
  for (std::uint32_t c = 1, n = count_row_cells(sheet.cells, row); c <= n; ++c)
    out.push_back(format_cell_text(cell_at(sheet.cells, row, c)));
  return out;
}

std::vector<ImportSheet> load(const std::string& bytes) {
  auto sheets = load_xlsx_sheets(bytes);
  EXPECT_TRUE(sheets) << (sheets ? "" : sheets.error());
  return sheets ? std::move(*sheets) : std::vector<ImportSheet>{};
}

std::vector<std::string> names_of(const std::vector<ImportSheet>& sheets) {
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s.name + (s.hidden ? " (hidden)" : ""));
  return names;
}

const std::vector<std::string> kTypedRow = {"chữ", "42", "1.5", "true", "2023-03-15T12:00:00.000Z",
                                            "1899-12-31T12:00:00.000Z", "2023-03-15T12:00:00.000Z", "45000.5",
                                            "#N/A"};

TEST(XlsxReader, ReadsTheCellsOfAnOpenpyxlWorkbook) {
  REQUIRE_OPENPYXL();
  auto sheets = load(WORKBOOK_FIXTURE("typed.xlsx"));
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Typed", "Ẩn (hidden)", "Wide", "Empty"}));
  // Dates, a duration ([h]:mm:ss) and a custom date format read as instants;
  // a number format with a quoted "d" stays a number; a formula openpyxl
  // wrote without a cached result is empty.
  auto expected = kTypedRow;
  expected.insert(expected.end(), {"", "-7"});
  EXPECT_EQ(row_texts(sheets[0], 1), expected);
  EXPECT_EQ(count_row_cells(sheets[0].cells, 2), 0u);
  EXPECT_EQ(row_texts(sheets[0], 3), (std::vector<std::string>{"dưới"}));
  EXPECT_EQ(format_cell_text(cell_at(sheets[1].cells, 2, 2)), "hidden value");

  const CellGrid& wide = sheets[2].cells;  // A1, XFD1 and C1000 only
  EXPECT_EQ(count_row_cells(wide, 1), 16384u);
  EXPECT_EQ(format_cell_text(cell_at(wide, 1, 16384)), "last column");
  EXPECT_EQ(std::tuple(wide.first_row(), wide.first_col(), wide.last_row(), wide.last_col()),
            std::tuple(0u, 0u, 999u, 16383u));
  EXPECT_EQ(format_cell_text(cell_at(wide, 1000, 3)), "3");
  EXPECT_EQ(count_row_cells(wide, 500), 0u);
  EXPECT_TRUE(sheets[3].cells.empty());
  EXPECT_EQ(count_row_cells(sheets[3].cells, 1), 0u);
}

TEST(XlsxReader, Date1904WorkbooksKeepTheirDates) {
  REQUIRE_OPENPYXL();
  auto sheets = load(WORKBOOK_FIXTURE("dates1904.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(row_texts(sheets[0], 1), (std::vector<std::string>{"2023-03-15T12:00:00.000Z", "1970-01-01T00:00:00.000Z"}));
}

TEST(XlsxReader, ReadsAHandWrittenPackage) {
  REQUIRE_OPENPYXL();
  auto sheets = load(WORKBOOK_FIXTURE("handmade.xlsx"));
  // Workbook order, not sheet ids; a relationship target from the root.
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Second", "First (hidden)"}));
  EXPECT_TRUE(sheets[0].cells.empty());
  // Rich text runs joined without the phonetic run, _x000D_ decoded, an
  // inline string, an error, a boolean, serial 0 of the 1904 system, a
  // custom format whose letters are quoted or escaped, cached formula results.
  EXPECT_EQ(row_texts(sheets[1], 1),
            (std::vector<std::string>{"Xin chào", " a\rb ", "inline", "#DIV/0!", "false", "1904-01-01T00:00:00.000Z",
                                      "2.5", "cached", "2"}));
  EXPECT_EQ(row_texts(sheets[1], 4), (std::vector<std::string>{"", "2024-01-02T03:04:05Z"}));
}

TEST(XlsxReader, RefusesWhatIsNotAReadableWorkbook) {
  REQUIRE_OPENPYXL();
  const std::string cases[] = {
      "",
      "PK\x03\x04 not really a zip",
      WORKBOOK_FIXTURE("not_workbook.zip"),
      WORKBOOK_FIXTURE("lying_sizes.xlsx"),  // a sheet inflating beyond its declared size
      // A sheet spanning every cell, declaring 200 MiB and inflating to a few
      // hundred bytes: refused without room made for the cells it claims.
      WORKBOOK_FIXTURE("claims_whole_sheet.xlsx"),
  };
  for (const auto& bytes : cases) {
    auto sheets = load_xlsx_sheets(bytes);
    ASSERT_FALSE(sheets) << bytes.size();
    EXPECT_EQ(sheets.error(), kUnreadableWorkbookMessage);
  }
}

// A one-sheet package of the sheet data and shared strings given.
std::string one_sheet_package(const std::string& sheet_data, const std::string& shared_strings) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::pair<std::string, std::string> parts[] = {
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rels +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rels + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheet_data + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml", shared_strings},
  };
  SecretBytes out;
  ZipWriter zip(out);
  for (const auto& [name, text] : parts)
    EXPECT_TRUE(zip.add(name, ZipWriter::Method::Deflated,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  EXPECT_TRUE(zip.finish());
  return std::string(out.begin(), out.end());
}

// What a small package may make the reader hold is bounded: no document type
// (so no entity), elements nested at most 256 deep, and cells and shared
// strings of at most 128 MiB in all, however often one long string is used.
TEST(XlsxReader, BoundsWhatAPackageMayMakeItHold) {
  const std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  auto strings = [&](const std::string& text) { return sst + "<si><t>" + text + "</t></si></sst>"; };
  auto cells = [](int n) {
    std::string row = "<row r=\"1\">";
    for (int i = 0; i < n; ++i) row += "<c t=\"s\"><v>0</v></c>";
    return row + "</row>";
  };
  auto nested = [&](int depth) {  // worksheet, sheetData, row, c and v count as five levels
    std::string open, close;
    for (int i = 0; i < depth - 5; ++i) open += "<x>", close += "</x>";
    return "<row r=\"1\"><c t=\"s\">" + open + "<v>0</v>" + close + "</c></row>";
  };
  const std::string mib(1024 * 1024, 'a');
  const std::pair<std::string, bool> cases[] = {
      {one_sheet_package(cells(1), "<!DOCTYPE sst [<!ENTITY e \"lol\">]>" + strings("&e;")), false},
      {one_sheet_package(cells(1), "<!DOCTYPE sst>" + strings("a")), false},
      {one_sheet_package(nested(256), strings("a")), true},
      {one_sheet_package(nested(257), strings("a")), false},
      {one_sheet_package(cells(100), strings(mib)), true},
      {one_sheet_package(cells(130), strings(mib)), false},
  };
  int i = 0;
  for (const auto& [bytes, readable] : cases) {
    EXPECT_LT(bytes.size(), 64u * 1024) << i;
    auto sheets = load_xlsx_sheets(bytes);
    EXPECT_EQ(sheets.has_value(), readable) << i << (sheets ? "" : " " + sheets.error());
    if (!readable && !sheets) {
      EXPECT_EQ(sheets.error(), kUnreadableWorkbookMessage) << i;
    }
    ++i;
  }
}

TEST(ZipArchive, StopsAtThePackageBudget) {
  REQUIRE_OPENPYXL();
  const std::string bytes = WORKBOOK_FIXTURE("typed.xlsx");
  auto whole = ZipArchive::open(bytes);
  ASSERT_TRUE(whole);
  auto sheet = whole->read_entry_bytes("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet);
  // A budget one byte short of the sheet refuses it before inflating; the
  // budget is shared by every entry read.
  auto tight = ZipArchive::open(bytes, sheet->size() - 1);
  EXPECT_FALSE(tight->read_entry_bytes("xl/worksheets/sheet1.xml"));
  auto exact = ZipArchive::open(bytes, sheet->size());
  EXPECT_EQ(exact->read_entry_bytes("xl/worksheets/sheet1.xml"), sheet);
  EXPECT_FALSE(exact->read_entry_bytes("xl/worksheets/sheet1.xml"));
  EXPECT_FALSE(whole->read_entry_bytes("no/such/entry"));

  // A declared size beyond what the stored bytes can inflate to is not what
  // a reader sizes its buffers by.
  // The archive reads its bytes in place: they are held for as long as it is.
  const std::string claims_bytes = WORKBOOK_FIXTURE("claims_whole_sheet.xlsx");
  auto claims = ZipArchive::open(claims_bytes);
  ASSERT_TRUE(claims);
  auto entry = claims->open_entry("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 200u * 1024 * 1024);
  EXPECT_EQ(entry->plausible_size(), entry->packed_size * ZipArchive::Entry::kMaxInflateRatio);
  EXPECT_LT(entry->plausible_size(), 1024u * 1024);
  auto sheet_entry = whole->open_entry("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet_entry);
  EXPECT_EQ(sheet_entry->plausible_size(), sheet->size());
}

TEST(XlsxReader, ReadsALibreOfficeCopyWithCachedFormulaResults) {
  REQUIRE_OPENPYXL();
  auto saved = libreoffice_copy("typed.xlsx");
  if (!saved) GTEST_SKIP() << "no soffice (Debian: libreoffice-calc-nogui) to save the workbook";
  auto sheets = load(*saved);
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Typed", "Ẩn (hidden)", "Wide", "Empty"}));
  auto expected = kTypedRow;
  expected.insert(expected.end(), {"84", "-7"});  // the formula recalculated
  EXPECT_EQ(row_texts(sheets[0], 1), expected);
  EXPECT_EQ(format_cell_text(cell_at(sheets[2].cells, 1, 16384)), "last column");
}

TEST(XlsxReader, ReadsALibxlsxwriterWorkbook) {
  TempDir dir;
  const std::string path = (dir.path / "written.xlsx").string();
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* first = workbook_add_worksheet(workbook, "Khách hàng");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  worksheet_write_string(first, 0, 0, "Tên", nullptr);
  worksheet_write_number(first, 0, 1, 0.1, nullptr);
  lxw_datetime when{2024, 2, 29, 0, 0, 0};
  worksheet_write_datetime(first, 0, 2, &when, date);
  worksheet_write_boolean(first, 0, 3, 1, nullptr);
  worksheet_write_formula_num(first, 0, 4, "=B1*10", nullptr, 1);
  worksheet_write_string(first, 0, 4 + 3, "sau ô trống", nullptr);
  lxw_worksheet* second = workbook_add_worksheet(workbook, "Ẩn");
  worksheet_write_string(second, 2, 1, "x", nullptr);
  worksheet_hide(second);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

  auto sheets = load(read_file(path));
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Khách hàng", "Ẩn (hidden)"}));
  EXPECT_EQ(row_texts(sheets[0], 1),
            (std::vector<std::string>{"Tên", "0.1", "2024-02-29T00:00:00.000Z", "true", "1", "", "", "sau ô trống"}));
  EXPECT_EQ(row_texts(sheets[1], 3), (std::vector<std::string>{"", "x"}));
}

// ---- cell operations on grids built in memory ----

Cell text_cell(std::string text) { return Cell{.kind = CellKind::Text, .text = std::move(text)}; }
Cell number_cell(CellKind kind, double v) {
  Cell c;
  c.kind = kind;
  c.number = v;
  c.integer = static_cast<std::int64_t>(v);
  c.boolean = v != 0;
  return c;
}
Cell float_cell(double v) { return number_cell(CellKind::Float, v); }
Cell error_cell(CellErrorKind kind) {
  Cell c;
  c.kind = CellKind::Error;
  c.error = kind;
  return c;
}

ImportSheet sheet_of(std::vector<std::tuple<std::uint32_t, std::uint32_t, Cell>> cells, std::string name = "S") {
  ImportSheet sheet{std::move(name), false, {}};
  for (auto& [row, col, cell] : cells) sheet.cells.add(row - 1, col - 1, std::move(cell));
  sheet.cells.finish();
  return sheet;
}

TEST(ImportCells, CountRowCellsEndsAtTheLastUsedCell) {
  ImportSheet sheet = sheet_of({{1, 1, text_cell("a")}, {1, 4, float_cell(0)},  // A and D
                                {2, 1, text_cell("")}, {2, 3, text_cell("")},    // only empty texts
                                {3, 2, text_cell(" ")},                           // one space in B
                                {4, 3, text_cell("x")}, {4, 5, text_cell("")}});  // C, then an empty text
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 4}, {2, 0}, {3, 2}, {4, 3}, {5, 0}, {99, 0}};
  for (auto [row, count] : cases) EXPECT_EQ(count_row_cells(sheet.cells, row), count) << row;
}

TEST(ImportCells, GridsSortCellsAddedOutOfOrderAndKeepTheLaterOfARepeat) {
  using Texts = std::vector<std::string>;
  // Rows and columns out of order, row 1 revisited, B1 given twice apart.
  ImportSheet shuffled = sheet_of({{3, 2, text_cell("b3")}, {1, 3, text_cell("c1")}, {1, 1, text_cell("a1")},
                                   {1, 2, text_cell("old")}, {3, 1, text_cell("a3")}, {1, 2, text_cell("b1")},
                                   {2, 5, text_cell("e2")}});
  EXPECT_EQ(row_texts(shuffled, 1), (Texts{"a1", "b1", "c1"}));
  EXPECT_EQ(row_texts(shuffled, 2), (Texts{"", "", "", "", "e2"}));
  EXPECT_EQ(row_texts(shuffled, 3), (Texts{"a3", "b3"}));
  EXPECT_EQ(std::tuple(shuffled.cells.first_row(), shuffled.cells.first_col(), shuffled.cells.last_row(),
                       shuffled.cells.last_col()),
            std::tuple(0u, 0u, 2u, 4u));
  // In order but for one position given twice in a row; the widest row is
  // not the first and the narrowest starts late.
  ImportSheet repeat = sheet_of({{2, 3, text_cell("c2")}, {2, 4, text_cell("old")}, {2, 4, text_cell("d2")},
                                 {5, 2, text_cell("b5")}, {5, 6, text_cell("f5")}});
  EXPECT_EQ(row_texts(repeat, 2), (Texts{"", "", "c2", "d2"}));
  EXPECT_EQ(repeat.cells.row_cells(1).size(), 2u);
  EXPECT_EQ(std::tuple(repeat.cells.first_row(), repeat.cells.first_col(), repeat.cells.last_row(),
                       repeat.cells.last_col()),
            std::tuple(1u, 1u, 4u, 5u));
}

TEST(ImportCells, FormatCellTextByKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<Cell, std::string> cases[] = {
      {float_cell(42.0), "42"},
      {float_cell(1.5), "1.5"},
      {float_cell(1e21), "1000000000000000000000"},
      {float_cell(1e-7), "0.0000001"},
      {float_cell(-0.0), "0"},
      {number_cell(CellKind::Integer, -7), "-7"},
      {number_cell(CellKind::DateTime, 25569), "1970-01-01T00:00:00.000Z"},
      {number_cell(CellKind::DateTime, 0.5), "1899-12-30T12:00:00.000Z"},
      {number_cell(CellKind::DateTime, 45000.5), "2023-03-15T12:00:00.000Z"},
      {number_cell(CellKind::DateTime, nan), "1970-01-01T00:00:00.000Z"},
      {number_cell(CellKind::DateTime, 1e9), ""},  // beyond year 9999
      {number_cell(CellKind::Boolean, 1), "true"},
      {error_cell(CellErrorKind::NotAvailable), "#N/A"},
      {error_cell(CellErrorKind::GettingData), "#DATA!"},
      {Cell{}, ""},
  };
  for (const auto& [cell, text] : cases) EXPECT_EQ(format_cell_text(cell), text);
}

TEST(ImportCells, HeadersMapBySlugWithinThePairCount) {
  constexpr std::pair<std::string_view, std::string_view> table[] = {{"Tên", "name"},   {"Số điện thoại", "phone"},
                                                                     {"Ghi chú", "note"}, {"Tên", "fullName"}};
  // Four pairs: only columns 1 to 4 are looked at.
  ImportSheet sheet = sheet_of({{1, 1, text_cell("  tên ")}, {1, 2, text_cell("STT")}, {1, 3, text_cell("SO DIEN THOAI")},
                                {1, 4, text_cell("Ghi chú!")}, {1, 5, text_cell("Tên")}});
  HeaderColumns columns = map_header_columns(table, sheet);
  EXPECT_EQ(columns.key_by_column,
            (std::map<std::uint32_t, std::string>{{1, "fullName"}, {3, "phone"}, {4, "note"}}));
  ImportSheet headless = sheet_of({{2, 1, text_cell("Tên")}});
  EXPECT_TRUE(map_header_columns(table, headless).key_by_column.empty());
}

}  // namespace
