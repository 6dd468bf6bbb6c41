// The texts of export files and cells: file names, link encoding, download
// name rules, amounts in words, shop-local dates, phones, addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <string>

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/file_names.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "modules/excel_export/spelled_amount.hpp"

namespace mirel {
namespace {

// Passes literal inputs to the text helpers of the exports and compares the exact strings that
// come back, with no server, shop or workbook involved. Most tests walk a table of input and
// expected pairs and stream the input into the failure message, so a broken row names itself. The
// tests share no state and may run in any order. Together they fix what later ends up in file
// names, links and cells, so a changed expectation here changes what a downloaded workbook shows.
TEST(ExportFileNames, AsciiFileNameFoldsAccentsSpacesAndDotRuns) {
  // An ampersand is dropped before gaps are joined: "A & B" leaves two spaces, which become one
  // hyphen, while "Shop A&B" closes up to "Shop-AB". Dots collapse only when they touch, so the
  // separated dots in ". . c" stay. Input made of blanks alone gives an empty name.
  const std::pair<std::string, std::string> cases[] = {
      {"Cửa hàng Đức Anh", "Cua-hang-Duc-Anh"},
      {"  Tạp hóa Minh Châu 2 ", "Tap-hoa-Minh-Chau-2"},
      {"Shop A&B", "Shop-AB"},
      {"Cà phê  Sữa_Đá.vn", "Ca-phe-Sua_Da.vn"},
      {"A & B", "A-B"},
      {"\u00a0\u3000", ""},
      {"", ""},
      // A name ending in "..." must not give a file the download refuses.
      {"Shop...", "Shop."},
      {"a..b . . c", "a.b-.-.-c"},
      // Decomposed input (NFD already) folds the same way.
      {"Ca\u0300 phe\u0302", "Ca-phe"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(ascii_file_name(text), name) << text;
  // Folding and the download rule have to agree. "Tiệm..." becomes "Tiem.", so the whole name
  // holds no double dot and can be fetched again.
  EXPECT_TRUE(is_downloadable_file_name("Thu-Chi-" + ascii_file_name("Tiệm...") + "(1700000000000).xlsx"));
}

TEST(ExportFileNames, EncodeUriComponentKeepsTheUnreservedMarks) {
  // Each UTF-8 byte is escaped on its own, so "á" becomes %C3%A1, and a space becomes %20 rather
  // than a plus sign.
  EXPECT_EQ(encode_uri_component("Báo giá.xlsx"), "B%C3%A1o%20gi%C3%A1.xlsx");
  EXPECT_EQ(encode_uri_component("a b&c=d"), "a%20b%26c%3Dd");
  EXPECT_EQ(encode_uri_component("-_.!~*'()"), "-_.!~*'()");
  EXPECT_EQ(encode_uri_component("/?#[]@$,;+"), "%2F%3F%23%5B%5D%40%24%2C%3B%2B");
  // Parentheses pass unescaped, so a generated ASCII name reads the same in a link as on disk.
  EXPECT_EQ(encode_uri_component("Don-Hang-Cua-hang(1718000000000).xlsx"), "Don-Hang-Cua-hang(1718000000000).xlsx");
}

TEST(ExportFileNames, DownloadNameRules) {
  // 195 letters plus the five characters of ".xlsx" make 200, the longest name accepted; one more
  // "a" makes 201 and is refused.
  const std::string long_name = std::string(195, 'a') + ".xlsx";
  const std::pair<std::string, bool> cases[] = {
      {"a.xlsx", true},       {"Lien-he(1).xlsx", true}, {long_name, true},         {"a" + long_name, false},
      {".xlsx", false},       {"x.xls", false},          {".a.xlsx", false},        {"a..b.xlsx", false},
      {"a/b.xlsx", false},    {"a b.xlsx", false},       {"á.xlsx", false},         {"a.XLSX", false},
      {"a%20.xlsx", false},   {"a.xlsx.part", false},
  };
  for (const auto& [name, served] : cases) EXPECT_EQ(is_downloadable_file_name(name), served) << name;
}

TEST(SpelledAmounts, WorkedResults) {
  // The number is read in groups of three digits: 1234567890 is 1 tỷ, 234 triệu, 567 nghìn and
  // 890. Empty groups are passed over, as in 1000000000001. A fraction is dropped, yet 0.5 gives
  // an empty text while an exact 0 gives "không".
  const std::pair<double, std::string> cases[] = {
      {0, "không"},
      {15, "mười lăm"},
      {21, "hai mươi một"},
      {25, "hai mươi năm"},
      {105, "một trăm năm"},
      {110, "một trăm mười"},
      {999, "chín trăm chín mươi chín"},
      {1005, "một nghìn năm"},
      {1500, "một nghìn năm trăm"},
      {12000, "mười hai nghìn"},
      {100000, "một trăm  nghìn"},
      {250000.75, "hai trăm năm mươi  nghìn"},
      {2e9, "hai tỷ"},
      {1234567890, "một tỷ hai trăm ba mươi bốn triệu năm trăm sáu mươi bảy nghìn tám trăm chín mươi"},
      // 10^12 and beyond carry their own scale words.
      {1e12, "một nghìn tỷ"},
      {3e15, "ba triệu tỷ"},
      {2e18, "hai tỷ tỷ"},
      {1000000000001.0, "một nghìn tỷ một"},
      {-5, ""},
      {0.5, ""},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(spell_amount_vietnamese(amount), text) << amount;
  EXPECT_FALSE(spell_amount_vietnamese(1e30).empty());  // capped, not undefined
}

TEST(ExportLocalTimes, ShopOffsetInWholeMinutes) {
  const Json t = "2024-03-05T17:30:00.000Z";
  // 17:30 UTC plus seven hours passes midnight, so the date moves on as well as the hour.
  EXPECT_EQ(format_export_datetime(t, 7), "06/03/2024 00:30");
  // 5.75 hours are 345 minutes, which takes 17:30 to 23:15.
  EXPECT_EQ(format_export_datetime(t, 5.75), "05/03/2024 23:15");
  EXPECT_EQ(format_export_datetime(t, -3.5), "05/03/2024 14:00");
  EXPECT_EQ(format_export_datetime(t, 0), "05/03/2024 17:30");
  EXPECT_EQ(format_export_date(t, 7), "06/03/2024");
  EXPECT_EQ(format_export_datetime(Json(1709659800000), 7), "06/03/2024 00:30");
  // Values that carry no time give an empty text instead of an error, a fractional number among
  // them.
  for (const Json& none : {Json(), Json(""), Json("yesterday"), Json(1.5), Json::array()}) {
    EXPECT_EQ(format_export_datetime(none, 7), "") << none.dump();
    EXPECT_EQ(format_export_date(none, 7), "") << none.dump();
  }
  EXPECT_EQ(format_export_datetime(t, 1e300), "");
  // Before the epoch the minute and the day are floored, not cut toward zero.
  EXPECT_EQ(format_export_datetime(Json(-1), 0), "31/12/1969 23:59");
  EXPECT_EQ(format_export_datetime(Json(-1), 7), "01/01/1970 06:59");
  // -60001 ms floors to minute -2, which is 23:58, and half an hour less is 23:28. Cutting toward
  // zero would give 23:29.
  EXPECT_EQ(format_export_datetime(Json(-60'001), -0.5), "31/12/1969 23:28");
  // The calendar's ends: a local time past year 9999 is no date.
  EXPECT_EQ(format_export_date(Json("9999-12-31T16:59:59.999Z"), 7), "31/12/9999");
  EXPECT_EQ(format_export_date(Json("9999-12-31T17:00:00.000Z"), 7), "");
  // At the ends of the 64-bit range, adding the offset must not overflow; the result is an empty
  // text.
  EXPECT_EQ(format_export_date(Json(std::numeric_limits<std::int64_t>::max()), 7), "");
  EXPECT_EQ(format_export_date(Json(std::numeric_limits<std::int64_t>::min()), -7), "");
}

TEST(ExportCellTexts, PhonesLinesAndAddresses) {
  EXPECT_EQ(strip_whitespace_value("0912 345\u00a0678"), Json("0912345678"));
  // This text with leading dots keeps its spaces, unlike the phone above, and a number comes back
  // as a number.
  EXPECT_EQ(strip_whitespace_value("... 12 3"), Json("... 12 3"));
  EXPECT_EQ(strip_whitespace_value(912), Json(912));

  EXPECT_EQ(format_key_value_lines(Json::parse(R"([{"key":"Màu","value":"Đỏ"},{"key":"Size","value":"L"}])")),
            "Màu=Đỏ\nSize=L");
  EXPECT_EQ(format_key_value_lines(Json::parse(R"([{"key":"Màu"}])")), "Màu=");
  for (const Json& none : {Json::array(), Json(), Json::object()}) EXPECT_EQ(format_key_value_lines(none), "");

  // A filled shortAddress is used alone, and a truthy gmap adds the flag only when there is text
  // to follow. Otherwise the trimmed parts are joined and absent ones skipped. A twoLevelAddress
  // with content replaces the older parts and leaves its district out; one with only blanks falls
  // back to them.
  const std::pair<const char*, std::string> addresses[] = {
      {R"({"shortAddress":"12 Lê Lợi","gmap":{"lat":1}})", "12 Lê Lợi (⛳)"},
      {R"({"detail":"12 Lê Lợi ","ward":{"wardName":"Phường 1"},"district":{"districtName":"Quận 3"},
           "province":{"provinceName":"Hồ Chí Minh"}})",
       "12 Lê Lợi, Phường 1, Quận 3, Hồ Chí Minh"},
      {R"({"province":{"provinceName":"Hà Nội"},"gmap":false})", "Hà Nội"},
      {R"({"shortAddress":"","gmap":true})", ""},
      {R"({"district":{"districtName":"Quận 3"},"province":{"provinceName":"HCM"},
           "twoLevelAddress":{"detail":"5 Hai Bà","district":{"districtName":"Q1"},"ward":{"wardName":"P2"}}})",
       "5 Hai Bà, P2"},
      {R"({"province":{"provinceName":"HCM"},"twoLevelAddress":{"detail":"  "}})", "HCM"},
      {R"("12 Lê Lợi")", ""},
  };
  for (const auto& [address, line] : addresses) EXPECT_EQ(format_display_address(Json::parse(address)), line) << address;
}

TEST(ExportCellTexts, LongTextsAreCutByScalarValues) {
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += (i % 2 != 0) ? "ệ" : "a";
  std::string_view cut = cut_scalar_values(text, kMaxCellChars);
  // Even positions hold "a", so the 32,767 characters kept include one more "a" than "ệ". With
  // three bytes for each "ệ" that makes 65,533 bytes, which shows that the limit counts characters
  // and not bytes.
  EXPECT_EQ(cut.size(), 16'384u + 16'383u * 3u);  // 16,384 "a" and 16,383 "ệ"
  EXPECT_EQ(cut_scalar_values("abc", 5), "abc");
  EXPECT_EQ(cut_scalar_values("ệệệ", 2), "ệệ");
}

}  // namespace
}  // namespace mirel
