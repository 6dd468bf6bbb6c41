/*
 * Turns a map of product quantities and a price list id into a one-sheet price quotation. The body
 * is checked first, then the shop and products are read over a connection, and the workbook is
 * built from those rows without one. The sheet is filled from top to bottom: a head of fixed
 * height, one line per product found, and a foot placed relative to the row after the last line.
 * QuoteTotals carries the sums from the lines to the foot. Each write returns a status, and the
 * first error ends the filling.
 */
#include "modules/excel_export/price_quote.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

#include "http/field_rules.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "modules/excel_export/sheet_pictures.hpp"
#include "modules/excel_export/spelled_amount.hpp"
#include "store/records.hpp"
#include "store/side_reader.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr FieldRule kPriceQuoteRules[] = {
    {.name = "mapQuantities", .kind = FieldKind::Object, .required = true, .max_count = kMaxQuoteProducts},
    {.name = "priceListId", .kind = FieldKind::JsonInteger, .required = true},
};

// Headers and widths are indexed together by columns 0 to kLastQuoteCol. A new column means
// changing both arrays, that constant and the literal column numbers in the merges and cell writes
// below.
constexpr std::array<const char*, 8> kQuoteTableHeaders = {"STT", "Hình ảnh", "Mã hàng",  "Tên hàng",
                                                           "ĐVT", "Đơn giá",  "Số lượng", "Thành tiền"};
constexpr std::array<double, 8> kQuoteColumnWidths = {6, 14, 12, 32, 8, 13, 9, 15};
constexpr lxw_col_t kLastQuoteCol = 7;
constexpr lxw_color_t kQuoteGreen = 0x16A34A;
constexpr lxw_color_t kQuoteWhite = 0xFFFFFF;
constexpr lxw_color_t kQuoteRuleGrey = 0xBFBFBF;

// The first two numbers of each box match the cell behind it at 7 per width unit and 1.333 per
// point: columns 6 + 14 give 140 and rows 22 + 18 + 18 give 77.314, a product cell 14 × 7 = 98 and
// 75 × 1.333 = 99.975. A changed width or row height needs its box changed too.
constexpr PictureBox kLogoBox{140, 77.314, 132, 69.314};
constexpr PictureBox kProductPictureBox{98, 99.975, 90, 90};

// The settings of one cell format over the writer's defaults.
enum class QuoteEdge { None, All, Bottom };
enum class QuoteAlign { None, Left, Centre, Right };
struct QuoteFormatSpec {
  double size = 0;  // 0: the writer's 11
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QuoteAlign align = QuoteAlign::None;
  bool middle = false;  // vertically centred
  bool wrap = false;
  QuoteEdge edge = QuoteEdge::None;
  lxw_color_t color = 0;  // 0: the default font colour
  lxw_color_t fill = 0;   // 0: no fill
  const char* number_format = nullptr;
};

// Base of the three cells of the totals row, so that label, quantity and amount share one look.
constexpr QuoteFormatSpec kTotalLabel{.size = 12,
                                      .bold = true,
                                      .align = QuoteAlign::Centre,
                                      .middle = true,
                                      .edge = QuoteEdge::All,
                                      .color = kQuoteWhite,
                                      .fill = kQuoteGreen};
// Takes the spec by value, so the constant it starts from stays as it is and only alignment and
// number format differ in the copy.
constexpr QuoteFormatSpec with_number_format(QuoteFormatSpec spec, QuoteAlign align) {
  spec.align = align;
  spec.number_format = "#,##0";
  return spec;
}

// The workbook owns these formats, and the pointers are good only as long as it is.
struct QuoteFormats {
  lxw_format* plain;
  lxw_format* shop_name;
  lxw_format* shop_detail;
  lxw_format* title;
  lxw_format* label;
  lxw_format* label_middle;
  lxw_format* fill_line;
  lxw_format* fill_line_middle;
  lxw_format* value;
  lxw_format* intro;
  lxw_format* table_header;
  lxw_format* cell_left;
  lxw_format* cell_centre;
  lxw_format* cell_money;
  lxw_format* total_label;
  lxw_format* total_quantity;
  lxw_format* total_amount;
  lxw_format* words;
  lxw_format* notes_label;
  lxw_format* signature;
  lxw_format* signature_hint;
  lxw_format* thanks;
};

// Adds a new format to the book on each call, so formats are made once per workbook and not per
// cell. Horizontal and vertical alignment are separate settings behind the same library call;
// setting `middle` after `align` does not undo it.
lxw_format* make_quote_format(const ExportWorkbook& book, const QuoteFormatSpec& spec) {
  lxw_format* f = book.add_format();
  if (spec.size != 0) format_set_font_size(f, spec.size);
  if (spec.bold) format_set_bold(f);
  if (spec.italic) format_set_italic(f);
  if (spec.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
  if (spec.align == QuoteAlign::Left) format_set_align(f, LXW_ALIGN_LEFT);
  if (spec.align == QuoteAlign::Centre) format_set_align(f, LXW_ALIGN_CENTER);
  if (spec.align == QuoteAlign::Right) format_set_align(f, LXW_ALIGN_RIGHT);
  if (spec.middle) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  if (spec.wrap) format_set_text_wrap(f);
  if (spec.edge == QuoteEdge::All) {
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, kQuoteRuleGrey);
  } else if (spec.edge == QuoteEdge::Bottom) {
    format_set_bottom(f, LXW_BORDER_THIN);
    format_set_bottom_color(f, kQuoteRuleGrey);
  }
  if (spec.color != 0) format_set_font_color(f, spec.color);
  if (spec.fill != 0) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, spec.fill);
  }
  if (spec.number_format != nullptr) format_set_num_format(f, spec.number_format);
  return f;
}

QuoteFormats make_quote_formats(const ExportWorkbook& book) {
  auto make = [&](const QuoteFormatSpec& spec) { return make_quote_format(book, spec); };
  using A = QuoteAlign;
  using E = QuoteEdge;
  return QuoteFormats{
      .plain = make({}),
      .shop_name = make({.size = 16, .bold = true, .align = A::Centre, .middle = true, .wrap = true}),
      .shop_detail = make({.size = 10, .align = A::Centre, .middle = true, .wrap = true}),
      .title = make({.size = 22, .bold = true, .align = A::Centre, .middle = true}),
      .label = make({.bold = true}),
      .label_middle = make({.bold = true, .middle = true}),
      .fill_line = make({.edge = E::Bottom}),
      .fill_line_middle = make({.middle = true, .edge = E::Bottom}),
      .value = make({.middle = true}),
      .intro = make({.italic = true, .middle = true, .wrap = true}),
      .table_header = make({.bold = true,
                            .align = A::Centre,
                            .middle = true,
                            .wrap = true,
                            .edge = E::All,
                            .color = kQuoteWhite,
                            .fill = kQuoteGreen}),
      .cell_left = make({.align = A::Left, .middle = true, .wrap = true, .edge = E::All}),
      .cell_centre = make({.align = A::Centre, .middle = true, .wrap = true, .edge = E::All}),
      .cell_money = make({.align = A::Right, .middle = true, .edge = E::All, .number_format = "#,##0"}),
      .total_label = make(kTotalLabel),
      .total_quantity = make(with_number_format(kTotalLabel, A::Centre)),
      .total_amount = make(with_number_format(kTotalLabel, A::Right)),
      .words = make({.italic = true, .middle = true, .wrap = true}),
      .notes_label = make({.bold = true, .italic = true, .underline = true}),
      .signature = make({.bold = true, .align = A::Centre}),
      .signature_hint = make({.italic = true, .align = A::Centre}),
      .thanks = make({.size = 12, .bold = true, .italic = true, .align = A::Centre, .color = kQuoteGreen}),
  };
}

// The quote's writes on its sheet, rows and columns 0-based; each gives the
// writer's error.
struct QuoteSheet {
  lxw_worksheet* sheet;
  // A reference, not a copy: the QuoteFormats must outlive this object.
  const QuoteFormats& f;

  XlsxStatus height(lxw_row_t row, double points) const {
    return xlsx_ok(worksheet_set_row(sheet, row, points, nullptr));
  }
  // The library refuses to merge a single cell, so a range must span at least two; single cells go
  // through `cell`.
  XlsxStatus merge(lxw_row_t first_row, lxw_col_t first, lxw_row_t last_row, lxw_col_t last, std::string_view text,
                   lxw_format* format) const {
    // Cut to the cell limit first, as the library rejects longer text. The copy also supplies the
    // terminating zero that a string_view does not promise.
    const std::string kept(cut_scalar_values(text, kMaxCellChars));
    return xlsx_ok(worksheet_merge_range(sheet, first_row, first, last_row, last, kept.c_str(), format));
  }
  XlsxStatus merge(lxw_row_t row, lxw_col_t first, lxw_col_t last, std::string_view text, lxw_format* format) const {
    return merge(row, first, row, last, text, format);
  }
  XlsxStatus cell(lxw_row_t row, lxw_col_t col, const Json& value, lxw_format* format) const {
    return write_json_cell(sheet, row, col, value, format);
  }
  XlsxStatus number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format) const {
    return cell(row, col, make_json_number(value), format);
  }
};

// Runs the steps in order and stops at the first error.
XlsxStatus all_of_steps(std::initializer_list<std::function<XlsxStatus()>> steps) {
  // The steps run before this call returns, so the callers' lambdas may capture their locals by
  // reference. A write placed in a step is not attempted once an earlier one has failed.
  for (const auto& step : steps)
    if (auto ok = step(); !ok) return ok;
  return {};
}

// Joins the parts that are present, for example "ĐT: 0900   |   STK: 123 - ABC". The separator
// appears only when a phone precedes the account, and the bank's short name only when there is an
// account; with neither phone nor account the line is empty.
std::string quote_contact_line(const Json& shop) {
  std::string line;
  if (const Json* phone = truthy_member_of(shop, "shopPhone")) line = "ĐT: " + json_text_null_as_empty(*phone);
  const Json& bank = object_field_or_null(shop, "bankInfo");
  if (const Json* account = truthy_member_of(bank, "accountNumber")) {
    if (!line.empty()) line += "   |   ";
    line += "STK: " + json_text_null_as_empty(*account);
    if (const Json* short_name = truthy_member_of(bank, "shortName"))
      line += " - " + json_text_null_as_empty(*short_name);
  }
  return line;
}

// A shop without a usable name opens the sentence with the general "Cửa hàng".
std::string quote_intro(const Json& shop) {
  const Json* name = truthy_member_of(shop, "shopName");
  return (name != nullptr ? json_text_null_as_empty(*name) : std::string("Cửa hàng")) +
         " chân thành cảm ơn Quý khách đã quan tâm đến sản phẩm của chúng tôi. Theo yêu cầu của Quý khách, chúng tôi "
         "xin gửi bảng báo giá chi tiết sản phẩm như sau:";
}

// Rows 1 to 12: letterhead, logo, title, customer block, introduction and
// the table header.
XlsxStatus write_quote_head(const QuoteSheet& q, const std::filesystem::path& images_dir, const Json& shop) {
  // The current time is shifted to the shop's offset, so near midnight the quote bears the shop's
  // own date. Taken once, it is the same in both rows that show it.
  const std::string date = format_export_date(Json(format_now_iso()), get_shop_offset_hours(shop));
  const QuoteFormats& f = q.f;
  auto ok = all_of_steps({
      [&] { return q.height(0, 22); },
      [&] { return q.merge(0, 0, 2, 1, "", f.plain); },
      [&] {
        return q.merge(0, 2, kLastQuoteCol, upper_case_full(json_text_null_as_empty(member_of(shop, "shopName"))),
                       f.shop_name);
      },
      [&] { return q.height(1, 18); },
      [&] {
        return q.merge(1, 2, kLastQuoteCol, format_display_address(field_or_null(shop, "address")), f.shop_detail);
      },
      [&] { return q.height(2, 18); },
      [&] { return q.merge(2, 2, kLastQuoteCol, quote_contact_line(shop), f.shop_detail); },
      [&] { return q.height(3, 34); },
      [&] { return q.merge(3, 0, kLastQuoteCol, "BẢNG BÁO GIÁ", f.title); },
  });
  if (!ok) return ok;
  // A logo that cannot be loaded leaves the merged corner blank and the quote goes on, but a
  // loaded one that the writer cannot insert is an error.
  if (auto logo = load_media_image(images_dir, field_or_null(shop, "avatar"))) {
    if (ok = insert_image_centered(q.sheet, 0, 0, *logo, kLogoBox); !ok) return ok;
  }
  // Rows 6 to 8: a label, a line to fill in, and a label with its value.
  const std::array<std::array<const char*, 2>, 3> customer = {
      {{"Khách hàng:", "Số:"}, {"Địa chỉ:", "Ngày BG:"}, {"SĐT:", "Hiệu Lực:"}}};
  for (lxw_row_t i = 0; i < customer.size(); ++i) {
    // Index 5 is sheet row 6; index 4 stays untouched as a gap below the title. The right-hand
    // value of the first row is left as a line to fill in, and the other two show the date.
    const lxw_row_t row = 5 + i;
    ok = all_of_steps({
        [&] { return q.height(row, 22); },
        [&] { return q.merge(row, 0, 1, customer[i][0], f.label); },
        [&] { return q.merge(row, 2, 4, "", f.fill_line_middle); },
        [&] { return q.cell(row, 5, customer[i][1], f.label); },
        [&] { return i == 0 ? q.merge(row, 6, 7, "", f.fill_line_middle) : q.merge(row, 6, 7, date, f.value); },
    });
    if (!ok) return ok;
  }
  // Index 9 gets no content and separates the customer block from the introduction in row 10.
  ok = all_of_steps({
      [&] { return q.height(8, 22); },
      [&] { return q.merge(8, 0, 1, "Diễn giải:", f.label); },
      [&] { return q.merge(8, 2, kLastQuoteCol, "", f.fill_line_middle); },
      [&] { return q.height(10, 40); },
      [&] { return q.merge(10, 0, kLastQuoteCol, quote_intro(shop), f.intro); },
      [&] { return q.height(11, 28); },
  });
  if (!ok) return ok;
  // The header sits at index 11, which is why fill_price_quote begins its product lines at 12.
  for (lxw_col_t c = 0; c <= kLastQuoteCol; ++c)
    if (ok = q.cell(11, c, kQuoteTableHeaders[c], f.table_header); !ok) return ok;
  return {};
}

// Puts the property values in brackets behind the name, such as "Áo (Đỏ, L)". Without a non-empty
// property list the name stands alone; a null value still takes its place between the commas.
std::string quote_line_name(const Json& row) {
  std::string name = json_text_null_as_empty(member_of(row, "productName"));
  const Json& properties = field_or_null(row, "properties");
  if (!properties.is_array() || properties.empty()) return name;
  std::string values;
  const std::vector<std::string> texts = property_value_texts(properties);
  for (std::size_t i = 0; i < texts.size(); ++i) values += (i == 0 ? "" : ", ") + texts[i];
  return name + " (" + values + ")";
}

// Filled by write_quote_line for each product and read by write_quote_foot, so the foot can be
// written only after the last line.
struct QuoteTotals {
  double quantity = 0;
  double amount = 0;
};

// The line of one product row at `row`.
XlsxStatus write_quote_line(const QuoteSheet& q, const std::filesystem::path& images_dir, lxw_row_t row,
                            std::int64_t number, const Json& product, const PriceQuoteInput& input,
                            QuoteTotals& totals) {
  // Object keys are strings, so the product's id is turned to text before the lookup. A product
  // without an entry is kept as a line with quantity 0.
  const Json* entry = member_of(input.quantities, json_text_null_as_empty(member_of(product, "productId")));
  const double quantity = entry != nullptr ? read_json_f64(*entry) : 0;
  // The price comes after the quantity because the quantity picks the price tier.
  const double price = quote_unit_price(quantity, product, input.price_list_id);
  const QuoteFormats& f = q.f;
  // The picture cell is written blank with its border, so the grid stays closed when there is no
  // picture to lay over it.
  auto ok = all_of_steps({
      [&] { return q.cell(row, 0, number, f.cell_centre); },
      [&] { return q.cell(row, 1, nullptr, f.cell_centre); },
  });
  if (!ok) return ok;
  // Only the first image is tried; if it cannot be loaded, the line stays without a picture.
  if (const Json* images = nonempty_array_member(product, "images")) {
    if (auto picture = load_media_image(images_dir, images->front()))
      if (ok = insert_image_centered(q.sheet, row, 1, *picture, kProductPictureBox); !ok) return ok;
  }
  ok = all_of_steps({
      [&] { return q.cell(row, 2, json_text_null_as_empty(member_of(product, "skuCode")), f.cell_left); },
      [&] { return q.cell(row, 3, quote_line_name(product), f.cell_left); },
      [&] { return q.cell(row, 4, json_text_null_as_empty(member_of(product, "unit")), f.cell_centre); },
      [&] { return q.number(row, 5, price, f.cell_money); },
      [&] { return q.number(row, 6, quantity, f.cell_centre); },
      [&] { return q.number(row, 7, price * quantity, f.cell_money); },
      [&] { return q.height(row, 75); },
  });
  // Three pieces at 20000 add 3 and 60000. The sums grow even if a step above failed, but the
  // caller then returns the error without using them.
  totals.quantity += quantity;
  totals.amount += price * quantity;
  return ok;
}

// The amount in words: "{} đồng" for a positive finite sum, else empty (a
// sum that is not finite is a blank cell, so it is not spelled either).
std::string quote_amount_words(double amount) {
  // Written as a negated comparison so that NaN, for which every ordering test is false, is caught
  // here along with zero and negative sums.
  if (!(amount > 0) || !std::isfinite(amount)) return "";
  return spell_amount_vietnamese(amount) + " đồng";
}

// Rows 13 + n to 29 + n: totals, words, notes, signatures and thanks; `t`
// is the totals row.
XlsxStatus write_quote_foot(const QuoteSheet& q, lxw_row_t t, const QuoteTotals& totals) {
  const QuoteFormats& f = q.f;
  // All rows count from `t`, so the foot moves down with the number of lines. With two products
  // `t` is 14, the words stand at index 16 and the thanks at 30, which is sheet row 31. Rows t + 1
  // and t + 3 stay empty as gaps.
  auto ok = all_of_steps({
      [&] { return q.height(t, 30); },
      [&] { return q.merge(t, 0, 5, "TỔNG CỘNG:", f.total_label); },
      [&] { return q.number(t, 6, totals.quantity, f.total_quantity); },
      [&] { return q.number(t, 7, totals.amount, f.total_amount); },
      [&] { return q.height(t + 2, 22); },
      [&] { return q.merge(t + 2, 0, 2, "Số tiền viết bằng chữ:", f.label_middle); },
      [&] { return q.merge(t + 2, 3, kLastQuoteCol, quote_amount_words(totals.amount), f.words); },
      [&] { return q.merge(t + 4, 0, 1, "Ghi chú:", f.notes_label); },
  });
  if (!ok) return ok;
  // Four blank merged rows with a bottom rule, left for notes written by hand.
  for (lxw_row_t row = t + 5; row <= t + 8; ++row) {
    ok = all_of_steps(
        {[&] { return q.height(row, 20); }, [&] { return q.merge(row, 0, kLastQuoteCol, "", f.fill_line); }});
    if (!ok) return ok;
  }
  // Rows t + 12 to t + 15 are left free between the signature hints and the thanks, as room to
  // sign.
  return all_of_steps({
      [&] { return q.merge(t + 10, 1, 2, "Người báo giá", f.signature); },
      [&] { return q.merge(t + 10, 5, 7, "Xác nhận của khách hàng", f.signature); },
      [&] { return q.merge(t + 11, 1, 2, "(Ký, họ tên)", f.signature_hint); },
      [&] { return q.merge(t + 11, 5, 7, "(Ký, họ tên)", f.signature_hint); },
      [&] { return q.merge(t + 16, 0, kLastQuoteCol, "Xin cảm ơn Quý Khách Hàng!", f.thanks); },
  });
}

XlsxStatus fill_price_quote(const ExportWorkbook& book, const std::filesystem::path& images_dir, const Json& shop,
                            const std::vector<Json>& products, const PriceQuoteInput& input) {
  auto added = book.add_sheet("Báo giá");
  if (!added) return std::unexpected(added.error());
  for (lxw_col_t c = 0; c <= kLastQuoteCol; ++c)
    if (auto ok = xlsx_ok(worksheet_set_column(*added, c, c, kQuoteColumnWidths[c], nullptr)); !ok) return ok;
  // Kept in a local because `q` refers to it through all the writes that follow.
  const QuoteFormats formats = make_quote_formats(book);
  const QuoteSheet q{*added, formats};
  if (auto ok = write_quote_head(q, images_dir, shop); !ok) return ok;
  QuoteTotals totals;
  // Index 12 is the first row below the table header, and `row - 11` numbers the lines from 1.
  // After the loop `row` is the totals row; without products that is 12 itself, with both sums 0.
  lxw_row_t row = 12;
  for (const Json& product : products) {
    if (auto ok = write_quote_line(q, images_dir, row, row - 11, product, input, totals); !ok) return ok;
    ++row;
  }
  return write_quote_foot(q, row, totals);
}

// The price of the first tier, walking from the last, whose quantity is at
// most q; none when the value is no list or no tier qualifies.
std::optional<double> quote_tier_price(const Json* tiers, std::string_view price_key, double quantity) {
  // No result, unlike a price of 0, tells quote_unit_price to fall back to the product's other
  // prices.
  if (tiers == nullptr || !tiers->is_array()) return std::nullopt;
  // Relies on the tiers being stored by rising quantity, as nothing sorts them here. With tiers 1,
  // 10 and 50 priced 100, 90 and 80, a quantity of 12 passes over 50 and takes 90; a quantity of 0
  // matches none of them.
  for (auto tier = tiers->rbegin(); tier != tiers->rend(); ++tier)
    if (number_field(*tier, "quantity") <= quantity) return number_field(*tier, price_key);
  return std::nullopt;
}

}  // namespace

// The check must come first: `[]` on a const JSON object requires the key to exist, and the rules
// make both keys required.
Result<PriceQuoteInput> read_price_quote_body(const Json& body) {
  if (auto ok = check_fields(body, kPriceQuoteRules); !ok) return fail(ok.error());
  return PriceQuoteInput{body["priceListId"].get<std::int64_t>(), body["mapQuantities"]};
}

// The ids come from the request, so the shop condition limits the result to that shop's own
// products. An id that matches none simply yields no line in the quote.
Result<std::vector<Json>> select_quote_products(DbConn& conn, std::string_view shop_id, const std::vector<Json>& ids) {
  return select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::In("productId", ids)}});
}

Result<PriceQuoteRows> read_price_quote_rows(DbConn& conn, const Session& session, const PriceQuoteInput& input) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  std::vector<Json> ids;
  // The map's keys are the product ids, passed on as strings; the quantities are looked up later,
  // when the lines are written.
  for (auto it = input.quantities.begin(); it != input.quantities.end(); ++it) ids.emplace_back(it.key());
  auto products = select_quote_products(conn, session.shopId, ids);
  if (!products) return fail(products.error());
  return PriceQuoteRows{std::move(*shop), std::move(*products)};
}

// A price tier of the chosen list comes first, then the promotion price, then the plain price.
double quote_unit_price(double quantity, const Json& row, std::int64_t price_list_id) {
  std::optional<double> tier_price;
  // The cast turns a negative id into a huge number, so it is looked up in priceListData like ids
  // from 2 up. Id 1 reads the wholesale tiers, and 0 uses no list.
  if (static_cast<std::uint64_t>(price_list_id) > 1) {
    tier_price = quote_tier_price(member_of(field_or_null(row, "priceListData"), std::to_string(price_list_id)),
                                  "price", quantity);
  } else if (price_list_id == 1) {
    tier_price = quote_tier_price(member_of(row, "arrayPriceWholesales"), "priceWholesale", quantity);
  }
  // Tests whether a tier was found and not its value, so a tier priced 0 still wins over the
  // promotion.
  if (tier_price) return *tier_price;
  if (const Json* promotion = truthy_member_of(row, "pricePromotion")) return read_json_f64(*promotion);
  return number_field(row, "price");
}

// Gives one text per property in list order, an empty one for a missing value, so positions match
// the properties. Anything but a list gives no texts.
std::vector<std::string> property_value_texts(const Json& properties) {
  std::vector<std::string> texts;
  if (!properties.is_array()) return texts;
  for (const Json& property : properties) texts.push_back(json_text_null_as_empty(member_of(property, "value")));
  return texts;
}

Result<ExportWorkbook> write_price_quote_workbook(const std::filesystem::path& exports_dir,
                                                  const std::filesystem::path& images_dir, const Json& shop,
                                                  const std::vector<Json>& products, const PriceQuoteInput& input) {
  // Not opened with RowByRow as the list exports are: the head merges rows 0 to 2 for the logo and
  // then goes back to row 0 for the shop's name, which a row-by-row workbook could no longer
  // accept.
  auto book = ExportWorkbook::create(exports_dir);
  if (!book) return fail(book.error());
  if (auto mapped = map_xlsx_error(fill_price_quote(*book, images_dir, shop, products, input)); !mapped)
    return fail(mapped.error());
  return std::move(*book);
}

Result<PreparedExport> prepare_price_quote(AppState& state, const PriceQuoteRows& rows, const PriceQuoteInput& input) {
  // Held in a local until the function returns, so it covers both the reading of the images and
  // the writing of the workbook.
  auto files = share_data_files_for_request(state);
  if (!files) return fail(files.error());
  auto book = write_price_quote_workbook(state.exports_dir, state.images_dir, rows.shop, rows.products, input);
  if (!book) return fail(book.error());
  return PreparedExport{std::move(*book), ExportFileName{"Bao-Gia-", get_now_millis()}};
}

}  // namespace mirel
