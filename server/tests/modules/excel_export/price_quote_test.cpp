// The price quote: its picture header reader and placement, its unit
// prices, and the workbook read back by openpyxl (cells, merged ranges,
// heights) with its pictures read from the drawing part.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>

#include "modules/excel_export/price_quote.hpp"
#include "modules/excel_export/sheet_pictures.hpp"
#include "modules/excel_export/spelled_amount.hpp"
#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

// Builds small PNG, JPEG and GIF byte strings in memory and checks the picture and price functions
// on them directly, then drives the quote route through a test shop. The HTTP tests seed products,
// post a price list id with a map of product ids to quantities, and compare the returned sheet
// cell by cell. The fixture keeps the latest workbook as quote.xlsx in its temporary folder, and
// the drawing check opens that same path, so a quote has to be made before its pictures are read.
// Pictures reach the server through a folder named after its database, and a product or shop row
// refers to them by address.
constexpr const char* kQuoteRoute = "/tool/product/excelPriceQuotesAsync";
// Drawing sizes are stored in EMU, 914400 to the inch; at 96 pixels to the inch that gives 914400
// / 96 = 9525.
constexpr double kEmuPerPixel = 9525;

// ---- crafted picture bytes ----

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
// Keeps the low 16 bits, so a larger value would lose its upper part. PNG and JPEG store numbers
// with the high byte first: 640 becomes 02 80.
std::string be16(std::uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
// GIF is the little-endian one of the three formats: 66 becomes 42 00.
std::string le16(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// The length field counts the data alone, while the checksum covers the type and the data. For
// IHDR the length is 13 and the CRC runs over 17 bytes.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A valid grey RGB PNG; `pixels_per_metre` 0 leaves out the pHYs chunk.
std::string quote_png(std::uint32_t width, std::uint32_t height, std::uint32_t pixels_per_metre) {
  std::string raw;
  // Every scanline starts with a filter byte, 0 for unfiltered, followed by three colour bytes per
  // pixel. A width of 3 therefore makes rows of 10 bytes.
  for (std::uint32_t y = 0; y < height; ++y) raw += '\0' + std::string(width * 3, '\x80');
  // The worst-case size has to be reserved before packing; compress then overwrites it with the
  // real length, and the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  // After the two sizes come bit depth 8, colour type 2 (RGB) and three zero bytes. The explicit
  // length 5 matters, since a plain literal would end at its first zero byte.
  std::string png =
      "\x89PNG\r\n\x1A\n" + png_chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5));
  // The closing byte 1 declares the metre as the unit; the same density is written for both axes.
  if (pixels_per_metre != 0) png += png_chunk("pHYs", be32(pixels_per_metre) + be32(pixels_per_metre) + "\x01");
  return png + png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

// The headers of a JPEG up to its start of scan: a JFIF APP0 with the
// density unit and values, an EXIF-like APP1 to skip, and a SOF2.
std::string quote_jpeg(std::uint32_t width, std::uint32_t height, int unit, std::uint32_t density) {
  // Lengths are given because the text holds zero bytes. The two trailing zeros say that there is
  // no thumbnail, which makes the payload 14 bytes.
  std::string jfif =
      std::string("JFIF\0\x01\x02", 7) + char(unit) + be16(density) + be16(density) + std::string(2, '\0');
  std::string app1 = std::string("Exif\0\0", 6) + std::string(20, 'x');
  // A frame header gives the height before the width, the reverse of PNG and GIF, so a reader that
  // swaps them fails on the 640 x 480 cases. One colour component follows.
  std::string sof = std::string("\x08", 1) + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4);
  // A JPEG segment length includes its own two bytes, hence the + 2: the 14 bytes of JFIF data are
  // announced as 16. A reader hops from marker to marker with these lengths, so a wrong one would
  // make it miss the frame header.
  return std::string("\xFF\xD8") + "\xFF\xE0" + be16(static_cast<std::uint32_t>(jfif.size() + 2)) + jfif + "\xFF\xE1" +
         be16(static_cast<std::uint32_t>(app1.size() + 2)) + app1 + "\xFF\xC2" +
         be16(static_cast<std::uint32_t>(sof.size() + 2)) + sof + std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

// A one-colour GIF of the size.
std::string quote_gif(std::uint32_t width, std::uint32_t height) {
  // The size is written twice, once for the logical screen and once for the single frame. Between
  // them stands a two-entry colour table, black and white; explicit lengths keep the zero bytes.
  return "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9) +
         std::string("\x2C\0\0\0\0", 5) + le16(width) + le16(height) + std::string("\x00\x02\x02\x44\x01\x00\x3B", 7);
}

TEST(QuotePictures, HeaderReaderFollowsTheWritersRules) {
  struct Case {
    const char* what;
    std::string bytes;
    // Empty means that the reader has to refuse the bytes.
    std::optional<PictureHeader> expected;
  };
  // Densities come out in dots per inch: 7559 per metre × 0.0254 is about 192, and 118 per
  // centimetre × 2.54 is 299.72. Without a usable unit the result is 96, even where the JPEG
  // carries the number 72. The PNG cut to 20 bytes ends after the width (8 signature, 4 length, 4
  // type, 4 width), so its height is absent.
  const Case cases[] = {
      {"png without pHYs", quote_png(3, 2, 0), PictureHeader{3, 2, 96, 96}},
      {"png at 7559 px/m", quote_png(200, 100, 7559), PictureHeader{200, 100, 7559 * 0.0254, 7559 * 0.0254}},
      {"jpeg in dpi", quote_jpeg(640, 480, 1, 300), PictureHeader{640, 480, 300, 300}},
      {"jpeg in dots/cm", quote_jpeg(640, 480, 2, 118), PictureHeader{640, 480, 118 * 2.54, 118 * 2.54}},
      {"jpeg with no unit", quote_jpeg(640, 480, 0, 72), PictureHeader{640, 480, 96, 96}},
      {"gif", quote_gif(66, 33), PictureHeader{66, 33, 96, 96}},
      {"png of width 0", quote_png(0, 2, 0), std::nullopt},
      {"png cut in its IHDR", quote_png(3, 2, 0).substr(0, 20), std::nullopt},
      {"jpeg without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), std::nullopt},
      {"three bytes", "GIF", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = read_picture_header(c.bytes);
    // An assertion rather than an expectation, because the lines below dereference both sides and
    // must not run when one of them is empty.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->width, c.expected->width) << c.what;
    EXPECT_EQ(got->height, c.expected->height) << c.what;
    EXPECT_DOUBLE_EQ(got->x_dpi, c.expected->x_dpi) << c.what;
    EXPECT_DOUBLE_EQ(got->y_dpi, c.expected->y_dpi) << c.what;
  }
}

TEST(QuotePictures, PlacementFitsCentresAndUndoesTheWritersDpiScaling) {
  // The first two numbers are the area to centre in, the last two the largest size a picture may
  // be shown at. A 90 wide picture leaves 98 - 90 = 8 pixels free, 4 on either side.
  const PictureBox box{98, 99.975, 90, 90};
  // 200 x 100 at 192 dpi: s = 0.45, shown 90 x 45; the writer shows it at
  // scale × 96 / 192, so the scale is 0.9.
  PicturePlacement wide = place_picture_centered({200, 100, 192, 192}, box);
  EXPECT_DOUBLE_EQ(wide.scale, 0.9);
  EXPECT_EQ(wide.x_offset, 4u);
  EXPECT_EQ(wide.y_offset, 27u);  // 27.4875 cut
  // Tall at 96 dpi: the height fills, the width centres; different dpi per
  // axis take the smaller scale.
  PicturePlacement tall = place_picture_centered({10, 30, 96, 48}, box);
  // The picture grows by min(90 / 10, 90 / 30) = 3 to 30 x 90. Undoing the dpi gives 3 × 96 / 96 =
  // 3 across and 3 × 48 / 96 = 1.5 down, and 1.5 is taken. The offsets still follow the 30 x 90
  // size: (98 - 30) / 2 = 34 and 4.9875 cut to 4.
  EXPECT_DOUBLE_EQ(tall.scale, 1.5);
  EXPECT_EQ(tall.x_offset, 34u);
  EXPECT_EQ(tall.y_offset, 4u);
  // A picture larger than the box's own size: offsets stop at 0.
  PicturePlacement over = place_picture_centered({10, 10, 96, 96}, {5, 5, 90, 90});
  // Centring 90 pixels in 5 would give -42.5. Offsets are unsigned, so the negative result has to
  // be raised to 0 before it is stored.
  EXPECT_EQ(over.x_offset, 0u);
  EXPECT_EQ(over.y_offset, 0u);
}

TEST(QuotePictures, OnlyStoredJpgPngAndGifNamesAreTaken) {
  // 32 digits with both letter cases, so the cases below show that either is accepted in the stem,
  // while the extension has to be lower case.
  const std::string hex = "0123456789abcdef0123456789ABCDEF";
  // The name is the part straight after /media/, up to a query or the next slash. A stem of 31
  // digits, a step through "..", another folder or a value that is not text gives no name.
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:5328/media/" + hex + ".png?k=1", hex + ".png"},
      {"/media/" + hex + ".jpg/media/x", hex + ".jpg"},
      {"/media/" + hex + ".gif", hex + ".gif"},
      {"/media/" + hex + ".webp", std::nullopt},
      {"/media/" + hex + ".PNG", std::nullopt},
      {"/media/" + hex.substr(1) + ".png", std::nullopt},
      {"/media/../" + hex + ".png", std::nullopt},
      {"/images/" + hex + ".png", std::nullopt},
      {Json(12), std::nullopt},
  };
  for (const auto& [address, name] : cases) EXPECT_EQ(media_picture_file_name(address), name) << address.dump();
}

TEST(QuotePrices, UnitPriceByPriceList) {
  const Json tiers =
      Json::array({{{"quantity", 10}, {"priceWholesale", 120}}, {{"quantity", 50}, {"priceWholesale", 100}}});
  // Prices and quantities appear both as numbers and as text, and the tier under "-4" has no
  // quantity at all; the cases expect it to apply to a quantity of 1, with a price of 3.
  const Json product = {{"price", 150},
                        {"pricePromotion", nullptr},
                        {"arrayPriceWholesales", tiers},
                        {"priceListData",
                         {{"2", Json::array({{{"quantity", 0}, {"price", 7}}, {{"quantity", "5"}, {"price", "6"}}})},
                          {"-4", Json::array({{{"price", 3}}})}}}};
  Json promoted = product;
  promoted["pricePromotion"] = 90;
  Json zero_promotion = product;
  zero_promotion["pricePromotion"] = 0;
  // Text stands where the lists should be. Both list kinds must then fall back to the plain price
  // of 150 instead of failing.
  Json no_lists = {{"price", 150}, {"arrayPriceWholesales", "x"}, {"priceListData", "x"}};
  struct Case {
    // Borrowed from the local rows above, which outlive the table.
    const Json& row;
    std::int64_t list;
    double quantity;
    double price;
  };
  // List 0 gives the promotion, or the plain price when the promotion is null or 0. List 1 takes
  // the highest wholesale tier reached: 60 passes 50 and costs 100, 20 passes 10 and costs 120,
  // and 5 reaches none, so it costs what list 0 would. Other lists are looked up by id: in list 2
  // a quantity of 4.5 stays in the tier from 0 at 7, 5 enters the next at 6, and -1 lies below
  // both and costs 150. List 3 does not exist and also gives 150.
  const Case cases[] = {
      {product, 0, 60, 150},   {promoted, 0, 1, 90},    {zero_promotion, 0, 1, 150}, {product, 1, 60, 100},
      {product, 1, 20, 120},   {product, 1, 5, 150},    {promoted, 1, 5, 90},        {product, 2, 5, 6},
      {product, 2, 4.5, 7},    {product, 2, -1, 150},   {product, 3, 100, 150},      {product, -4, 1, 3},
      {no_lists, 1, 100, 150}, {no_lists, 2, 100, 150},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quote_unit_price(c.quantity, c.row, c.list), c.price)
        << c.row.dump() << " list " << c.list << " q " << c.quantity;
  // The result keeps one entry per element, so a missing value or an element that is not an object
  // becomes empty text instead of shifting the others. The number 2 is turned into "2".
  EXPECT_EQ(property_value_texts(Json::array({{{"value", "Đỏ"}}, {{"key", "Size"}}, 5, {{"value", 2}}})),
            (std::vector<std::string>{"Đỏ", "", "", "2"}));
}

// ---- the quote over HTTP ----

// Every picture of the workbook's drawings: anchor cell, offsets and shown
// size in EMU, in insertion order.
constexpr const char* kQuoteDrawings = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
out = []
for name in sorted(n for n in z.namelist() if n.startswith("xl/drawings/drawing") and n.endswith(".xml")):
    for anchor in ET.fromstring(z.read(name)):
        f = anchor.find("xdr:from", ns)
        ext = anchor.find(".//a:xfrm/a:ext", ns)
        item = {k: int(f.find("xdr:" + k, ns).text) for k in ("col", "colOff", "row", "rowOff")}
        item.update(cx=int(ext.get("cx")), cy=int(ext.get("cy")))
        out.append(item)
print(json.dumps(out))
)PY";

class PriceQuotes : public OpenpyxlTest {
 protected:
  void SetUp() override {
    OpenpyxlTest::SetUp();
    // A skip in the base set-up returns from that function alone, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    const auto db = shop.server->db_path();
    // The folder sits beside the database and takes its stem: shop.db would give shop-images. It
    // is created here because opening a file for writing does not create its folder.
    images = db.parent_path() / (db.stem().string() + "-images");
    std::filesystem::create_directories(images);
  }
  // The workbook path is the same for each call, so drawings() sees the most recent quote.
  TJson quote(const TJson& body) {
    return shop.export_only_sheet(python, kQuoteRoute, body, dir.path / "quote.xlsx", file_name);
  }
  TJson drawings() {
    // The stream is a temporary that closes at the end of this statement, so the script is fully
    // written before Python starts.
    std::ofstream(dir.path / "drawings.py") << kQuoteDrawings;
    // Error output is merged in, so a Python traceback ends up in the text that the failed
    // expectation prints.
    std::string text = run_command(python + " " + (dir.path / "drawings.py").string() + " " +
                                   (dir.path / "quote.xlsx").string() + " 2>&1");
    // With false as its last argument the parser returns a discarded value on bad input instead of
    // throwing, which lets the check below report the raw text.
    TJson parsed = TJson::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }
  // Writes the bytes into the images folder; gives the picture's address.
  std::string store_picture(const std::string& name, const std::string& bytes) {
    std::ofstream(images / name, std::ios::binary) << bytes;
    return "http://127.0.0.1:5328/media/" + name;
  }
  TJson product(const std::string& id, const TJson& extra) {
    // The price of 1000 is a default: update() replaces top-level keys, so a price in extra wins.
    TJson row = shop.product_row(id, "S-" + id, {{"price", 1000}});
    row.update(extra);
    return row;
  }

  WorkbookShop shop;
  TempDir dir;
  std::string file_name;
  std::filesystem::path images;
};

TEST_F(PriceQuotes, LetterheadLinesTotalsAndWords) {
  shop.update_shop({{"shopName", "Cửa hàng Đỗ"},
                    {"shopPhone", "0901234567"},
                    {"bankInfo", {{"accountNumber", "1903"}, {"shortName", "VCB"}}},
                    {"address", {{"shortAddress", "12 Lê Lợi"}}},
                    {"offsetGMT", 7}});
  shop.seed("Products", {product("p-1", {{"unit", "Cái"},
                                         {"price", 100000},
                                         {"properties", TJson::array({{{"key", "Màu"}, {"value", "Đỏ"}},
                                                                      {{"key", "Size"}, {"value", "L"}}})}}),
                         product("p-2", {{"price", 1234.5}})});
  const TJson sheet = quote({{"priceListId", 0}, {"mapQuantities", {{"p-1", 2}, {"p-2", 1}}}});
  EXPECT_TRUE(file_name.starts_with("Bao-Gia-(") && file_name.ends_with(").xlsx")) << file_name;
  EXPECT_EQ(sheet["name"], "Báo giá");
  // The total is 2 × 100000 + 1234.5 = 201234.5, and the words leave out the half.
  const std::string words = spell_amount_vietnamese(201234) + " đồng";
  // Lines start at row 13 and the total follows the last one, so two products put it in row 15.
  // The rows after it keep their distance: the words come 2 rows below the total and the thanks 16
  // below, in row 31. The property values Đỏ and L are joined in brackets behind the product name,
  // and a product without properties gets no brackets.
  const std::pair<std::string, TJson> cells[] = {
      {"C1", "CỬA HÀNG ĐỖ"},
      {"C2", "12 Lê Lợi"},
      {"C3", "ĐT: 0901234567   |   STK: 1903 - VCB"},
      {"A4", "BẢNG BÁO GIÁ"},
      {"A6", "Khách hàng:"},
      {"F6", "Số:"},
      {"F7", "Ngày BG:"},
      {"F8", "Hiệu Lực:"},
      {"A9", "Diễn giải:"},
      {"A12", "STT"},
      {"B12", "Hình ảnh"},
      {"C12", "Mã hàng"},
      {"D12", "Tên hàng"},
      {"E12", "ĐVT"},
      {"F12", "Đơn giá"},
      {"G12", "Số lượng"},
      {"H12", "Thành tiền"},
      {"A13", 1},
      {"C13", "S-p-1"},
      {"D13", "P S-p-1 (Đỏ, L)"},
      {"E13", "Cái"},
      {"F13", 100000},
      {"G13", 2},
      {"H13", 200000},
      {"A14", 2},
      {"D14", "P S-p-2"},
      {"F14", 1234.5},
      {"G14", 1},
      {"H14", 1234.5},
      {"A15", "TỔNG CỘNG:"},
      {"G15", 3},
      {"H15", 201234.5},
      {"A17", "Số tiền viết bằng chữ:"},
      {"D17", words},
      {"A19", "Ghi chú:"},
      {"B25", "Người báo giá"},
      {"F25", "Xác nhận của khách hàng"},
      {"B26", "(Ký, họ tên)"},
      {"F26", "(Ký, họ tên)"},
      {"A31", "Xin cảm ơn Quý Khách Hàng!"},
  };
  for (const auto& [ref, value] : cells) EXPECT_EQ(cell_value(sheet, ref), value) << ref;
  EXPECT_TRUE(cell_value(sheet, "A11").get<std::string>().starts_with("Cửa hàng Đỗ chân thành cảm ơn Quý khách"));
  const std::string date = cell_value(sheet, "G7").get<std::string>();
  // The day depends on when the test runs, so the length is checked, and then that both date cells
  // agree.
  EXPECT_EQ(date.size(), 10u) << date;  // dd/mm/yyyy
  EXPECT_EQ(cell_value(sheet, "G8"), date);
  EXPECT_EQ(sheet["cells"]["H13"]["fmt"], "#,##0");
  EXPECT_EQ(sheet["cells"]["A12"]["color"], "FFFFFFFF");
  EXPECT_EQ(sheet["cells"]["C1"]["size"], 16);
  // Twenty ranges are checked by name; the count of 30 below catches an extra or missing one among
  // the rest.
  for (const char* range :
       {"A1:B3",   "C1:H1",   "C2:H2",   "C3:H3",   "A4:H4",   "A6:B6",   "C6:E6",   "G6:H6",   "G7:H7",   "C9:H9",
        "A11:H11", "A15:F15", "A17:C17", "D17:H17", "A19:B19", "A20:H20", "A23:H23", "B25:C25", "F26:H26", "A31:H31"}) {
    EXPECT_NE(std::find(sheet["merged"].begin(), sheet["merged"].end(), range), sheet["merged"].end()) << range;
  }
  EXPECT_EQ(sheet["merged"].size(), 30u);
  const std::pair<const char*, double> heights[] = {{"1", 22},  {"4", 34},  {"11", 40}, {"12", 28}, {"13", 75},
                                                    {"14", 75}, {"15", 30}, {"17", 22}, {"20", 20}, {"23", 20}};
  // A row without a stored height reads as 0 and fails the comparison instead of throwing.
  for (const auto& [row, height] : heights) EXPECT_EQ(sheet["heights"].value(row, 0.0), height) << row;
  const std::pair<const char*, int> widths[] = {{"A", 6}, {"B", 14}, {"C", 12}, {"D", 32},
                                                {"E", 8}, {"F", 13}, {"G", 9},  {"H", 15}};
  // The cast drops any fraction in the stored width, so whole character widths are compared.
  for (const auto& [col, width] : widths) EXPECT_EQ(int(sheet["widths"].value(col, 0.0)), width) << col;
  EXPECT_EQ(drawings(), TJson::array());  // no logo, no pictures
}

TEST_F(PriceQuotes, ContactLineCases) {
  // The phone and the account are left out independently, and the separator appears when both are
  // there. An empty account number drops the bank name with it, while a missing bank name leaves
  // the number alone. With neither part the cell stays empty. Each case sets both keys, since the
  // cases share one shop.
  const std::pair<TJson, TJson> cases[] = {
      {{{"shopPhone", nullptr}, {"bankInfo", {{"accountNumber", "1903"}, {"shortName", "VCB"}}}}, "STK: 1903 - VCB"},
      {{{"shopPhone", "0901"}, {"bankInfo", {{"accountNumber", ""}, {"shortName", "VCB"}}}}, "ĐT: 0901"},
      {{{"shopPhone", "0901"}, {"bankInfo", {{"accountNumber", 1903}}}}, "ĐT: 0901   |   STK: 1903"},
      {{{"shopPhone", ""}, {"bankInfo", TJson::object()}}, nullptr},
  };
  for (const auto& [shop_row, line] : cases) {
    shop.update_shop(shop_row);
    EXPECT_EQ(cell_value(quote({{"priceListId", 0}, {"mapQuantities", TJson::object()}}), "C3"), line)
        << shop_row.dump();
  }
}

TEST_F(PriceQuotes, LinePricesQuantitiesAndUnknownIds) {
  const TJson tiers =
      TJson::array({{{"quantity", 10}, {"priceWholesale", 120}}, {{"quantity", 50}, {"priceWholesale", 100}}});
  shop.seed(
      "Products",
      {product("w60", {{"arrayPriceWholesales", tiers}}), product("w20", {{"arrayPriceWholesales", tiers}}),
       product("w5", {{"arrayPriceWholesales", tiers}, {"pricePromotion", 900}}), product("text", TJson::object()),
       product("none", TJson::object()), product("inactive", {{"active", false}})});
  // Quantities come as numbers, as text with or without spaces around it, and as null, which
  // counts as 0. The inactive product is still quoted, while the id that was not seeded gets no
  // line, so seven ids make six lines.
  const TJson sheet = quote({{"priceListId", 1},
                             {"mapQuantities",
                              {{"w60", 60},
                               {"w20", "20"},
                               {"w5", 5},
                               {"text", " 2.5 "},
                               {"none", nullptr},
                               {"inactive", 1},
                               {"elsewhere", 3}}}});
  // Keyed by SKU so that the test does not depend on the order of the lines.
  std::map<std::string, std::array<TJson, 3>> lines;  // sku -> F, G, H
  for (int row = 13; row <= 18; ++row) {
    const std::string r = std::to_string(row);
    lines[cell_value(sheet, "C" + r).get<std::string>()] = {cell_value(sheet, "F" + r), cell_value(sheet, "G" + r),
                                                            cell_value(sheet, "H" + r)};
  }
  // The product with quantity 5 misses the first tier at 10 and falls back to its promotion: 900 ×
  // 5 = 4500.
  const std::map<std::string, std::array<TJson, 3>> expected = {
      {"S-w60", {100, 60, 6000}},    {"S-w20", {120, 20, 2400}}, {"S-w5", {900, 5, 4500}},
      {"S-text", {1000, 2.5, 2500}}, {"S-none", {1000, 0, 0}},   {"S-inactive", {1000, 1, 1000}},
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(cell_value(sheet, "A19"), "TỔNG CỘNG:");
  // 60 + 20 + 5 + 2.5 + 0 + 1 = 88.5, and the amounts 6000 + 2400 + 4500 + 2500 + 0 + 1000 give
  // 16400.
  EXPECT_EQ(cell_value(sheet, "G19"), 88.5);
  EXPECT_EQ(cell_value(sheet, "H19"), 16400);

  // With no known product there are no lines, so the total moves up to row 13, the words to row 15
  // and the thanks to row 29.
  const TJson none = quote({{"priceListId", 3}, {"mapQuantities", {{"elsewhere", 3}}}});
  EXPECT_EQ(cell_value(none, "A13"), "TỔNG CỘNG:");
  EXPECT_EQ(cell_value(none, "G13"), 0);
  EXPECT_EQ(cell_value(none, "H13"), 0);
  // A total of zero is not spelled out; the cell stays empty.
  EXPECT_TRUE(cell_value(none, "D15").is_null());
  EXPECT_EQ(cell_value(none, "A29"), "Xin cảm ơn Quý Khách Hàng!");
}

TEST_F(PriceQuotes, RefusedBodiesRecordNoJob) {
  // Fifty ids are the most a quote accepts. None of them is seeded, so the accepted posts at the
  // end also show that unknown ids are no ground for refusal.
  TJson fifty = TJson::object();
  for (int i = 0; i < 50; ++i) fifty["id-" + std::to_string(i)] = 1;
  TJson fifty_one = fifty;
  fifty_one["id-50"] = 1;
  // The list id must be a whole JSON number that fits in 64 signed bits. Parsing the text 1.0
  // yields a floating-point value, and 9223372036854775808 is one above the largest allowed. The
  // quantities must be present and be an object, so an array is refused.
  const TJson refused[] = {
      {{"priceListId", 0}, {"mapQuantities", fifty_one}},
      {{"priceListId", TJson::parse("1.0")}, {"mapQuantities", TJson::object()}},
      {{"priceListId", TJson::parse("9223372036854775808")}, {"mapQuantities", TJson::object()}},
      {{"priceListId", "1"}, {"mapQuantities", TJson::object()}},
      {{"priceListId", 0}},
      {{"priceListId", 0}, {"mapQuantities", TJson::array()}},
      {{"mapQuantities", TJson::object()}},
  };
  for (const TJson& body : refused)
    EXPECT_EQ(shop.post(kQuoteRoute, body), refusal("Dữ liệu không hợp lệ")) << body.dump();
  // Sent through the client directly, since this body is plain text and not JSON.
  auto raw = shop.server->client().Post(kQuoteRoute, shop.server->headers(shop.token()), "not json", "text/plain");
  ASSERT_TRUE(raw);
  EXPECT_EQ(TJson::parse(raw->body), refusal("Dữ liệu không hợp lệ"));
  // Has to stand before the accepted posts below, which start exports of their own.
  EXPECT_TRUE(std::filesystem::is_empty(shop.exports_dir()));
  EXPECT_EQ(shop.post(kQuoteRoute, {{"priceListId", 0}, {"mapQuantities", fifty}}).value("processing", false), true);
  // The lowest 64-bit value is still a valid list id, although no such list exists.
  EXPECT_EQ(shop.post(kQuoteRoute, {{"priceListId", TJson::parse("-9223372036854775808")}, {"mapQuantities", fifty}})
                .value("processing", false),
            true);
}

TEST_F(PriceQuotes, LogoAndPicturesAreScaledIntoTheirBoxes) {
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::string png = quote_png(200, 100, 7559);  // about 192 dpi
  std::string exactly = png;
  // The file now has exactly the largest size accepted; d-over adds one byte and must be left out.
  // The header stays readable, so size alone separates the two.
  exactly.resize(kMaxSheetPictureBytes, '\0');  // trailing bytes after IEND
  shop.update_shop({{"avatar", store_picture(hex + ".gif", quote_gif(66, 33))}});
  // Replacing the first digit of the stem gives each file its own name and keeps it at 32 digits.
  // Three pictures should appear: a-png, b-jpg despite its query, and c-full. The others fail on
  // size, on the extension (e-webp holds PNG bytes, yet its name decides), on a stem that is too
  // short, on a file that was not written, and on an empty list.
  shop.seed(
      "Products",
      {product("a-png", {{"images", TJson::array({store_picture("1" + hex.substr(1) + ".png", png), "x"})}}),
       product("b-jpg",
               {{"images",
                 TJson::array({store_picture("2" + hex.substr(1) + ".jpg", quote_jpeg(300, 300, 2, 118)) + "?v=2"})}}),
       product("c-full", {{"images", TJson::array({store_picture("3" + hex.substr(1) + ".png", exactly)})}}),
       product("d-over", {{"images", TJson::array({store_picture("4" + hex.substr(1) + ".png", exactly + "x")})}}),
       product("e-webp", {{"images", TJson::array({store_picture("5" + hex.substr(1) + ".webp", png)})}}),
       product("f-stem", {{"images", TJson::array({store_picture("abc.png", png)})}}),
       product("g-gone", {{"images", TJson::array({"/media/6" + hex.substr(1) + ".png"})}}),
       product("h-empty", {{"images", TJson::array()}})});
  TJson ids = TJson::object();
  for (const char* id : {"a-png", "b-jpg", "c-full", "d-over", "e-webp", "f-stem", "g-gone", "h-empty"}) ids[id] = 1;
  const TJson sheet = quote({{"priceListId", 0}, {"mapQuantities", ids}});
  std::map<int, std::string> sku_of_row;
  // Drawing anchors count rows from 0 and cell references from 1, so the picture beside C13 is
  // anchored at row 12.
  for (int row = 13; row <= 20; ++row)
    sku_of_row[row - 1] = cell_value(sheet, "C" + std::to_string(row)).get<std::string>();

  const TJson pictures = drawings();
  // The logo and three product pictures. The logo offsets below are half of the free room: (140 -
  // 132) / 2 = 4, and (77.314 - 66) / 2 = 5.657 cut to 5.
  ASSERT_EQ(pictures.size(), 4u) << pictures.dump();
  // Logo: 66 x 33 shown at 132 x 66 in the 140 x 77.314 box at A1.
  EXPECT_EQ(
      pictures[0],
      (TJson{
          {"col", 0}, {"colOff", 4 * 9525}, {"row", 0}, {"rowOff", 5 * 9525}, {"cx", 132 * 9525}, {"cy", 66 * 9525}}));
  std::map<std::string, TJson> placed;
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i]["col"], 1);
    // Pictures are matched to products by row, so the check holds for any order of lines.
    placed[sku_of_row[pictures[i]["row"].get<int>()]] = pictures[i];
  }
  ASSERT_EQ(placed.size(), 3u);
  for (const char* sku : {"S-a-png", "S-c-full"}) {  // 90 x 45 whatever the file's dpi
    ASSERT_TRUE(placed.contains(sku)) << sku;
    EXPECT_EQ(placed[sku]["colOff"], 4 * 9525) << sku;
    EXPECT_EQ(placed[sku]["rowOff"], 27 * 9525) << sku;
    // The density of 7559 per metre is not exactly 192 dpi, so the shown size may differ by up to
    // one pixel.
    EXPECT_NEAR(placed[sku]["cx"].get<double>(), 90 * kEmuPerPixel, kEmuPerPixel) << sku;
    EXPECT_NEAR(placed[sku]["cy"].get<double>(), 45 * kEmuPerPixel, kEmuPerPixel) << sku;
  }
  ASSERT_TRUE(placed.contains("S-b-jpg"));
  EXPECT_NEAR(placed["S-b-jpg"]["cx"].get<double>(), 90 * kEmuPerPixel, kEmuPerPixel);
  EXPECT_EQ(placed["S-b-jpg"]["rowOff"], 4 * 9525);  // (99.975 - 90) / 2 cut
}

TEST_F(PriceQuotes, WebpLogoIsLeftOut) {
  // The bytes are a valid PNG; the .webp name alone keeps the logo out, and the quote is still
  // made.
  shop.update_shop({{"avatar", store_picture("0123456789abcdef0123456789abcdef.webp", quote_png(4, 4, 0))}});
  const TJson sheet = quote({{"priceListId", 0}, {"mapQuantities", TJson::object()}});
  EXPECT_EQ(cell_value(sheet, "A4"), "BẢNG BÁO GIÁ");
  EXPECT_EQ(drawings(), TJson::array());
}

}  // namespace
}  // namespace mirel::test
