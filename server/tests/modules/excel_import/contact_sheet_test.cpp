// The contact workbook read into contact rows: sheet choice by exact name,
// header matching, the phone rule, the row rules and the 5,000-row limit.
#include <gtest/gtest.h>

#include "modules/excel_import/contact_sheet.hpp"

using namespace mirel;

namespace {

using Rows = std::vector<std::vector<std::string>>;  // row 1 = headers; "" = no cell

ImportSheet contact_sheet(std::string name, const Rows& rows) {
  ImportSheet sheet{std::move(name), false, {}};
  for (std::uint32_t r = 0; r < rows.size(); ++r)
    for (std::uint32_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) sheet.cells.add(r, c, Cell{.kind = CellKind::Text, .text = rows[r][c]});
  sheet.cells.finish();
  return sheet;
}

const std::vector<std::string> kHeaders = {"STT", "Tên", "Số điện thoại", "Địa chỉ", "Ghi chú", "Nhóm KH"};

std::vector<Json> read_ok(const std::vector<ImportSheet>& sheets) {
  auto rows = read_contact_sheets(sheets);
  EXPECT_TRUE(rows) << (rows ? "" : rows.error());
  return rows ? *rows : std::vector<Json>{};
}

TEST(ContactSheet, ChoosesSheetsByExactName) {
  const Rows one = {kHeaders, {"1", "An"}};
  // "Liên hệ" alone, without kind fields, whatever else is there.
  auto only = read_ok({contact_sheet("Khách hàng", one), contact_sheet("Liên hệ", one)});
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].dump(), R"({"rowNumber":2,"fullName":"An","phone":null,"address":null})");
  // Customers before suppliers, whatever the workbook order; row numbers per sheet.
  auto both = read_ok({contact_sheet("Nhà cung cấp", {kHeaders, {"", "NCC"}}),
                       contact_sheet("Khách hàng", {kHeaders, {"1"}, {"2", "KH"}})});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].dump(), R"({"isCustomer":true,"isSupplier":false,"rowNumber":3,"fullName":"KH","phone":null,"address":null})");
  EXPECT_EQ(both[1].dump(), R"({"isCustomer":false,"isSupplier":true,"rowNumber":2,"fullName":"NCC","phone":null,"address":null})");

  const std::string no_sheet =
      "Vui lòng kiểm tra lại file. Hiện tại không có sheet Liên hệ, Khách hàng hoặc Nhà cung cấp trong file";
  EXPECT_EQ(read_contact_sheets({contact_sheet("khách hàng", one), contact_sheet("Liên hệ ", one)}).error(), no_sheet);
  // "Tên" in the first column: the first column is never read.
  EXPECT_EQ(read_contact_sheets({contact_sheet("Liên hệ", {{"Tên", "STT"}, {"An", "1"}})}).error(),
            "File không có dữ liệu (sheet 'Liên hệ' trống)");
}

TEST(ContactSheet, ConvertsEachColumnByItsHeader) {
  const Rows rows = {
      {"STT", "TEN", "so dt", "Địa chỉ", "Ghi chú", "Nhóm KH", "Zalo", "Email", "Số điện thoại", "STT"},
      {"1", " An ", "912345678", "1 Lê Lợi ", "  quen ", "VIP", " an.z ", "a@x.vn", "", "7"},
      {"2", "Bình", "0987 654 321; 0901.234.567\n+84 912 345 678", "  ", "   ", "", "", "", "", ""},
      {"3", "Cường", "0912345678/0987654321", "", "", "", "", "", "0912345678,0912345678", ""},
      {"4", "Dũng", "12345, 091234567890123", "", "", "", "", "", "", ""},
      {"x"},                              // a name only in column 1: dropped, does not end the sheet
      {"6", "", "0933333333"},            // no name: dropped
      {"7", "   "},                       // a name of spaces is a name
      {"", "", "", "", "", "", "", "", "", " "},  // only blanks: ends the sheet
      {"9", "After the end"},
  };
  auto out = read_ok({contact_sheet("Liên hệ", rows)});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].dump(),
            R"({"rowNumber":2,"fullName":" An ","phone":"0912345678","address":{"province":null,"district":null,"ward":null,"detail":null,"shortAddress":"1 Lê Lợi "},"textNote":"quen","groupId":"VIP","socialNetwork":{"zaloPhone":"an.z","email":"a@x.vn"},"stt":"7"})");
  EXPECT_EQ(out[1].dump(),
            R"({"rowNumber":3,"fullName":"Bình","phone":"0987654321","address":null,"extraPhones":["0901234567","84912345678"]})");
  // A slash joins two numbers into one piece of 20 digits; a later phone
  // column overrides; the same number twice is kept twice.
  EXPECT_EQ(out[2].dump(),
            R"({"rowNumber":4,"fullName":"Cường","phone":"0912345678","address":null,"extraPhones":["0912345678"]})");
  EXPECT_EQ(out[3].dump(), R"({"rowNumber":5,"fullName":"Dũng","phone":"091234567890123","address":null})");
  EXPECT_EQ(out[4].dump(), R"({"rowNumber":8,"fullName":"   ","phone":null,"address":null})");
}

TEST(ContactSheet, AtMostFiveThousandNamedRowsOverAllSheets) {
  auto sheet = [](const char* name, int named, int unnamed) {
    Rows rows = {kHeaders};
    for (int i = 0; i < unnamed; ++i) rows.push_back({"1", "", "0912345678"});
    for (int i = 0; i < named; ++i) rows.push_back({"1", "N" + std::to_string(i)});
    return contact_sheet(name, rows);
  };
  EXPECT_EQ(read_ok({sheet("Khách hàng", 3000, 50), sheet("Nhà cung cấp", 2000, 50)}).size(), 5000u);
  EXPECT_EQ(read_contact_sheets({sheet("Khách hàng", 3000, 0), sheet("Nhà cung cấp", 2001, 0)}).error(),
            "Mỗi file chỉ được import tối đa 5.000 khách hàng/liên hệ");
}

}  // namespace
