// The past-sales sheet's cell readers (numbers, phones, times), header keys
// and the content-derived order id, checked against digests computed by
// Python's hashlib and uuid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "modules/excel_import/sale_cells.hpp"
#include "modules/excel_import/sale_import.hpp"
#include "modules/excel_import/sale_sheet.hpp"
#include "text/number_text.hpp"

using namespace mirel;

namespace {

// Sets the kind and the one value field that goes with it, leaving the rest of the cell at its
// defaults, so a reader that looks at the wrong field for the kind gives a wrong answer here.
Cell sale_text_cell(std::string text) {
  Cell cell;
  cell.kind = CellKind::Text;
  cell.text = std::move(text);
  return cell;
}
// The kind is a parameter because Float and DateTime cells both keep their value in number, and
// the time reader treats the same value differently under each.
Cell sale_float_cell(CellKind kind, double value) {
  Cell cell;
  cell.kind = kind;
  cell.number = value;
  return cell;
}
// Whole numbers live in their own field, so the readers must handle them apart from Float cells.
Cell sale_integer_cell(std::int64_t value) {
  Cell cell;
  cell.kind = CellKind::Integer;
  cell.integer = value;
  return cell;
}
Cell sale_boolean_cell() {
  Cell cell;
  cell.kind = CellKind::Boolean;
  cell.boolean = true;
  return cell;
}

TEST(SaleCells, Numbers) {
  // A mark followed by exactly three digits groups thousands, so "1.500" is 1500 while "1.5" stays
  // 1.5. When both marks appear in a well-formed number the last one is the decimal mark:
  // "1.234.567,5" gives 1234567.5 and "1,234.5" gives 1234.5. A trailing unit or currency sign is
  // ignored and a minus may stand apart from its digits, but a minus between digits gives no
  // number.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1.500", 1500},        {"1.234.567,5", 1234567.5}, {"1,234", 1234},   {"1,234.5", 1234.5},
      {"12,5", 12.5},         {"1.5", 1.5},               {"150.000 ₫", 150000}, {"12 cái", 12},
      {"- 1.500", -1500},     {"abc", std::nullopt},      {"1-2", std::nullopt}, {"1.2.3,4.5", std::nullopt},
      {".", std::nullopt},    {"", std::nullopt},         {"0,5", 0.5},      {"1.234,", 1.234},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_cell_number(sale_text_cell(text)), expected) << text;
  EXPECT_EQ(read_cell_number(sale_float_cell(CellKind::Float, 2.5)), 2.5);
  EXPECT_EQ(read_cell_number(sale_integer_cell(7)), 7);
  EXPECT_EQ(read_cell_number(sale_boolean_cell()), std::nullopt);
  EXPECT_EQ(read_cell_number(Cell{}), std::nullopt);
  // The two characters are the grouping mark and the decimal mark, in that order. "1234.567" fails
  // because its first group has four digits, and "1.234," because nothing follows the decimal
  // mark.
  EXPECT_TRUE(is_grouped_number_text("-1.234.567,25", '.', ','));
  EXPECT_FALSE(is_grouped_number_text("1234.567", '.', ','));
  EXPECT_FALSE(is_grouped_number_text("1.234,", '.', ','));
}

TEST(SaleCells, Phones) {
  using Phones = std::vector<std::string>;
  // Semicolons, commas and line breaks part one phone from the next, while spaces, dots, hyphens
  // and brackets inside a phone are removed. A leading 84, with or without the plus, becomes 0,
  // and nine bare digits gain a 0. Pieces without digits vanish, yet "0912x45678" is kept as
  // typed.
  const std::pair<const char*, Phones> cases[] = {
      {"0912 345 678; (+84) 987-654-321", {"0912345678", "0987654321"}},
      {"912345678", {"0912345678"}},
      {"84912345678", {"0912345678"}},
      {"+84912345678\n0281.234.567, ,abc", {"0912345678", "0281234567"}},
      {"không có", {}},
      {"0912x45678", {"0912x45678"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_phone_numbers(text), expected) << text;
  // A phone typed into a number cell loses its leading 0.
  EXPECT_EQ(split_phone_numbers(read_cell_text(sale_integer_cell(912345678))),
            Phones{"0912345678"});
}

TEST(SaleCells, Times) {
  using Time = std::optional<std::string>;
  // Year-first texts come out in UTC and a missing offset means +07:00, so 14:30 becomes 07:30Z.
  // The padded date "2024-03-05" is the exception, read as midnight UTC, while "2024-3-5" is local
  // midnight, 17:00Z the day before. Day-first texts keep +07:00 in the result and get 10:00 when
  // no time is given. Two-digit years turn at 50: 49 is 2049, 50 is 1950.
  const std::pair<const char*, Time> texts[] = {
      {"2024-03-05 14:30", "2024-03-05T07:30:00.000Z"},
      {"2024-03-05T14:30:00+07:00", "2024-03-05T07:30:00.000Z"},
      {"2024-03-05T14:30+07", "2024-03-05T07:30:00.000Z"},
      {"2024-03-05 14:30:15.25+0700", "2024-03-05T07:30:15.250Z"},
      {"2024-03-05T14:30:15.5", "2024-03-05T07:30:15.500Z"},
      {"2024-03-05", "2024-03-05T00:00:00.000Z"},
      {"2024-3-5", "2024-03-04T17:00:00.000Z"},
      {"2024/3/5 8:05", "2024-03-05T01:05:00.000Z"},
      {"2024/3/5 25:00", "2005-03-2024T25:00:00+07:00"},
      {"5/3/2024", "2024-03-05T10:00:00+07:00"},
      {"05/03/24 2:30 PM", "2024-03-05T14:30:00+07:00"},
      {"01/02/2024 12:15 AM", "2024-02-01T00:15:00+07:00"},
      {"1/2/49", "2049-02-01T10:00:00+07:00"},
      {"1/2/50", "1950-02-01T10:00:00+07:00"},
      {"40/13/2024 x", "2024-13-40TNaN:00:00+07:00"},
      {"hôm qua", std::nullopt},
      {"0/3/2024", std::nullopt},
      {"5/3/24x", std::nullopt},
  };
  for (const auto& [text, expected] : texts) EXPECT_EQ(read_cell_time(sale_text_cell(text)), expected) << text;
  // Serial 25569 is 1970-01-01, so 45356 lies 19787 days later, on 2024-03-05. The half day is
  // noon on the +07:00 clock, hence 05:00Z.
  EXPECT_EQ(read_cell_time(sale_float_cell(CellKind::Float, 45356.5)), "2024-03-05T05:00:00.000Z");
  EXPECT_EQ(read_cell_time(sale_integer_cell(45356)), "2024-03-04T17:00:00.000Z");
  // A serial a hair short of a millisecond: truncated as a number, rounded as a date-time.
  const double serial = std::nextafter(25569.5, 0.0);
  EXPECT_EQ(read_cell_time(sale_float_cell(CellKind::Float, serial)), "1970-01-01T04:59:59.999Z");
  EXPECT_EQ(read_cell_time(sale_float_cell(CellKind::DateTime, serial)), "1970-01-01T05:00:00.000Z");
  // A serial too large for a date gives no time instead of a wrapped or clamped one.
  EXPECT_EQ(read_cell_time(sale_float_cell(CellKind::Float, 1e12)), std::nullopt);
  EXPECT_EQ(read_cell_time(sale_boolean_cell()), std::nullopt);
  EXPECT_EQ(read_cell_time(sale_text_cell("")), std::nullopt);
}

TEST(SaleCells, HeaderKeys) {
  // Accents, case, spaces and punctuation all drop out, and Đ becomes a plain d, so differently
  // typed headings meet in one key.
  EXPECT_EQ(header_key("SĐT khách hàng"), "sdtkhachhang");
  EXPECT_EQ(header_key("SDT_KHACH_HANG"), "sdtkhachhang");
  EXPECT_EQ(header_key("  Giá bán (VNĐ) "), "giabanvnd");
  // The map holds finished keys while the accepted names are spelled as headings, so the lookup
  // has to put each name through the same key form. With both columns present the first name's
  // column is returned; without that name in the span, SKU gives 5.
  const std::map<std::string, std::uint32_t> headers{{"masanpham", 2}, {"sku", 5}};
  const std::string_view accepted[] = {"Mã sản phẩm", "SKU"};
  EXPECT_EQ(find_header_column(headers, accepted), 2u);
  EXPECT_EQ(find_header_column(headers, std::span(accepted).subspan(1)), 5u);
}

// What /usr/bin/python3 prints for the script, or none without it.
std::optional<std::string> sale_python_output(const std::string& script) {
  const char* python = std::getenv("MIREL_TEST_PYTHON");
  // The script sits between single quotes in the shell command, so it can't contain one itself;
  // the Python below uses double quotes throughout. Error output is thrown away, which leaves a
  // failed start with empty output.
  std::string command = std::string(python ? python : "/usr/bin/python3") + " -c '" + script + "' 2>/dev/null";
  // Holding the pipe with pclose as its deleter closes it on every return below; the deleter
  // doesn't run for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  if (out.empty()) return std::nullopt;
  return out;
}

TEST(SaleOrderId, MatchesIndependentDigests) {
  // Covers what JSON writers tend to disagree on: escaped quotes, a line break, a control
  // character, a backslash, letters outside ASCII, fractions and a line without a note.
  ImportedSellOrder full{.phones = {"0912345678", "0987654321"},
                         .lines = {{"SKU-A", "gói \"quà\"\n\x01\\", 12.5, 3}, {"ÁO-2", std::nullopt, 150000, 0.1}},
                         .customerName = "Chị Lan",
                         .time = "2024-03-05T14:30:00+07:00"};
  // The sparse counterpart: a missing name leaves its key out but a missing time is written as
  // null, and 1e20 must be spelled with all its digits, not an exponent.
  ImportedSellOrder bare{.phones = {}, .lines = {{"X", std::nullopt, 0, 1e20}}, .customerName = {}, .time = {}};
  EXPECT_EQ(make_imported_order_fingerprint(bare, "shop-1"),
            R"({"customerPhone":[],"time":null,"lines":[{"sku":"X","priceReal":0,"quantity":100000000000000000000}],"shopId":"shop-1"})");
  // The same objects built in Python with the same key order.
  const std::string script =
      "import hashlib, json, uuid\n"
      "def uid(o):\n"
      "    d = hashlib.sha1(json.dumps(o, ensure_ascii=False, separators=(\",\", \":\")).encode()).digest()\n"
      "    print(uuid.UUID(bytes=d[:16], version=5))\n"
      "uid({\"customerPhone\": [\"0912345678\", \"0987654321\"], \"customerName\": \"Chị Lan\",\n"
      "     \"time\": \"2024-03-05T14:30:00+07:00\", \"lines\": [\n"
      "     {\"sku\": \"SKU-A\", \"priceReal\": 12.5, \"quantity\": 3, \"note\": \"gói \\\"quà\\\"\\n\\x01\\\\\"},\n"
      "     {\"sku\": \"ÁO-2\", \"priceReal\": 150000, \"quantity\": 0.1}], \"shopId\": \"shop-1\"})\n"
      "uid({\"customerPhone\": [], \"time\": None, \"lines\": [{\"sku\": \"X\", \"priceReal\": 0,\n"
      "     \"quantity\": 100000000000000000000}], \"shopId\": \"shop-1\"})\n";
  auto digests = sale_python_output(script);
  // Skipping leaves the test at once, so the comparisons below don't run either; the fingerprint
  // check above already has.
  if (!digests) GTEST_SKIP() << "no /usr/bin/python3 to compute the digests";
  // Python prints one id per line, the full order first, so the two ids are joined in that order
  // with a line break after each.
  EXPECT_EQ(*digests, make_imported_order_id(full, "shop-1") + "\n" + make_imported_order_id(bare, "shop-1") + "\n");
  // The shop and every content field take part; nothing else does.
  EXPECT_NE(make_imported_order_id(full, "shop-2"), make_imported_order_id(full, "shop-1"));
  ImportedSellOrder swapped = full;
  // Line order is part of the content: the same two lines the other way round make a different id.
  std::swap(swapped.lines[0], swapped.lines[1]);
  EXPECT_NE(make_imported_order_id(swapped, "shop-1"), make_imported_order_id(full, "shop-1"));
}

}  // namespace
