/*
 * Lays a prepared DebtReportData out as one worksheet and wraps it as a named export.
 * prepare_debt_report_export does the database reads, then creates the workbook and has
 * write_debt_report_workbook fill it from top to bottom: information lines, header row, then
 * entries with the lines of their documents beneath. Rows are built as JSON objects whose keys
 * match the column table, so one row writer serves entries, document lines and adjustments. A row
 * counter passed by reference keeps the parts contiguous. data.scope switches headers, cell
 * sources and balances between the open view and the running-balance view.
 */
#include "modules/excel_export/debt_report_workbook.hpp"

#include <array>
#include <cmath>
#include <span>

#include "modules/events/refer_names.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/file_names.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "modules/excel_export/spelled_amount.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using EmployeeNames = std::unordered_map<std::string, std::string>;

// key names the JSON member a column is filled from, and open_header replaces header in the "open"
// scope. money is narrower than numeric: quantity and price are numeric, but their entry cells get
// no number format.
struct ReportColumn {
  const char* key;
  const char* header;
  const char* open_header;
  double width;
  bool numeric;
  bool money;
  lxw_color_t color;  // of the header and of the entry money cells; 0 default
};
constexpr lxw_color_t kRed = 0xFF0000;
constexpr lxw_color_t kMagenta = 0xFF00FF;
constexpr lxw_color_t kBlue = 0x0000FF;
constexpr lxw_color_t kBlack = 0x000000;
constexpr lxw_color_t kBorderGrey = 0xCCCCCC;
// Array position is the sheet column. The merged ranges further down use column numbers, so
// inserting or moving a column means adjusting them as well.
constexpr std::array<ReportColumn, 11> kReportColumns = {{
    {"time", "Thời gian", "Thời gian", 20, false, false, 0},
    {"code", "Mã", "Mã", 15, false, false, 0},
    {"employee", "Nhân viên", "Nhân viên", 20, false, false, 0},
    {"info", "Thông tin", "Thông tin", 35, false, false, 0},
    {"quantity", "SL", "SL", 10, true, false, 0},
    {"unit", "ĐVT", "ĐVT", 8, false, false, 0},
    {"price", "Giá", "Giá", 15, true, false, 0},
    {"netAmount", "Thành tiền", "Thành tiền", 15, true, true, 0},
    {"amount", "Tiền nợ", "Tiền nợ ban đầu", 18, true, true, kRed},
    {"income", "Tiền trả", "Đã trả/cấn trừ", 18, true, true, kMagenta},
    {"debtAmount", "Dư nợ sau giao dịch", "Còn phải thanh toán", 22, true, true, kBlue},
}};
// Index of the last entry in kReportColumns; the information lines are merged across to it.
constexpr lxw_col_t kLastReportCol = 10;

// One format per column, shared by the rows of that kind. The workbook owns the formats, so these
// pointers hold as long as it does and are not freed here.
struct ReportFormats {
  std::array<lxw_format*, 11> header{};
  std::array<lxw_format*, 11> entry{};
  std::array<lxw_format*, 11> detail{};
  lxw_format* detail_label = nullptr;
};

lxw_format* bordered_format(const ExportWorkbook& book) {
  lxw_format* f = book.add_format();
  format_set_border(f, LXW_BORDER_THIN);
  format_set_border_color(f, kBorderGrey);
  return f;
}

// Builds three looks per column: bold headers, bold entries and italic document lines, which makes
// an entry stand out from the lines below it.
ReportFormats make_report_formats(const ExportWorkbook& book, const char* detail_number_format) {
  ReportFormats f;
  for (std::size_t c = 0; c < kReportColumns.size(); ++c) {
    const ReportColumn& col = kReportColumns[c];
    f.header[c] = bordered_format(book);
    format_set_bold(f.header[c]);
    if (col.color != 0) format_set_font_color(f.header[c], col.color);
    if (col.numeric) {
      format_set_align(f.header[c], LXW_ALIGN_RIGHT);
      format_set_align(f.header[c], LXW_ALIGN_VERTICAL_CENTER);
    }
    f.entry[c] = bordered_format(book);
    format_set_font_size(f.entry[c], 12);
    format_set_bold(f.entry[c]);
    format_set_text_wrap(f.entry[c]);
    format_set_font_color(f.entry[c], col.money && col.color != 0 ? col.color : kBlack);
    // Entry money is shown without decimals; the caller's number format applies to the detail
    // cells alone.
    if (col.money) format_set_num_format(f.entry[c], "#,##0");
    f.detail[c] = bordered_format(book);
    format_set_font_size(f.detail[c], 12);
    format_set_italic(f.detail[c]);
    format_set_text_wrap(f.detail[c]);
    format_set_font_color(f.detail[c], kBlack);
    if (col.numeric) format_set_num_format(f.detail[c], detail_number_format);
  }
  // For the merged label of an adjustment row, which holds text and so needs no number format.
  f.detail_label = bordered_format(book);
  format_set_font_size(f.detail_label, 12);
  format_set_italic(f.detail_label);
  format_set_text_wrap(f.detail_label);
  format_set_font_color(f.detail_label, kBlack);
  return f;
}

// Creates a new format per call, once for each information line written. A color of 0 leaves the
// font color at its default.
lxw_format* information_format(const ExportWorkbook& book, double size, bool bold, lxw_color_t color) {
  lxw_format* f = bordered_format(book);
  format_set_font_size(f, size);
  if (bold) format_set_bold(f);
  if (color != 0) format_set_font_color(f, color);
  format_set_align(f, LXW_ALIGN_CENTER);
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(f);
  return f;
}

// One merged line A..K of the information block; the counter moves on
// success only.
XlsxStatus write_report_line(lxw_worksheet* sheet, lxw_row_t& row, const std::string& text, lxw_format* format) {
  if (auto ok = xlsx_ok(worksheet_merge_range(sheet, row, 0, row, kLastReportCol, text.c_str(), format)); !ok)
    return ok;
  ++row;
  return {};
}

// A key absent from cells is passed on as null with the column's format, so callers may leave out
// the columns they have no value for.
XlsxStatus write_report_row(lxw_worksheet* sheet, lxw_row_t row, const Json& cells,
                            const std::array<lxw_format*, 11>& formats) {
  for (std::uint16_t c = 0; c < kReportColumns.size(); ++c) {
    if (auto ok = write_json_cell(sheet, row, c, field_or_null(cells, kReportColumns[c].key), formats[c]); !ok)
      return ok;
  }
  return {};
}

// Writes an amount that belongs to the whole document, with its label merged over columns 2 to 5,
// employee through unit, and the figure under netAmount.
XlsxStatus write_adjustment_row(lxw_worksheet* sheet, lxw_row_t row, const char* label, double amount,
                                const ReportFormats& f) {
  if (auto ok = write_report_row(sheet, row, Json{{"netAmount", make_json_number(amount)}}, f.detail); !ok) return ok;
  // The merge comes after the row is written; the other way round, the row's empty cells would
  // overwrite the label.
  return xlsx_ok(worksheet_merge_range(sheet, row, 2, row, 5, label, f.detail_label));
}

// NaN and infinity do not count as whole, so they lead to the decimal format.
bool is_whole_number(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// Null when the row names no loaded document. The pointer goes into data.documents and holds while
// that map is left unchanged.
const Json* report_row_document(const DebtReportData& data, const Json& row) {
  auto found = data.documents.find(json_text_null_as_empty(field_or_null(row, "referFromId")));
  return found != data.documents.end() ? &found->second : nullptr;
}

// "#,##0" unless some line of a referenced document has a fractional
// quantity, price or netAmount.
const char* detail_number_format(const DebtReportData& data) {
  // The first fractional value settles it for the whole sheet: a single quantity of 1.5 gives the
  // numeric detail cells three decimals, so figures in a column line up.
  for (const Json& row : data.rows) {
    const Json* document = report_row_document(data, row);
    if (document == nullptr) continue;
    for (const Json& line : document_line_array(*document)) {
      if (!is_whole_number(number_field(line, "quantity")) || !is_whole_number(read_json_f64(line_price_value(line))) ||
          !is_whole_number(number_field(line, "netAmount")))
        return "#,##0.000";
    }
  }
  return "#,##0";
}

// The note follows the label without a space: "Trả nợ" with the note "abc" gives "Trả nợ(abc)".
std::string label_with_note(const Json& row, const char* label) {
  const Json* note = truthy_member_of(row, "note");
  if (note == nullptr) return label;
  return std::string(label) + "(" + json_text_null_as_empty(*note) + ")";
}

Json report_entry_info(const Json& row, std::int64_t type) {
  // Debt-free orders carry a null type, so they must be caught before the branches that go by
  // type.
  if (is_no_debt_order_row(row))
    return field_or_null(row, "referFromName") == kReferImportOrder ? "Nhập hàng (không có nợ)" : "Bán hàng (không có nợ)";
  const Json& kind = field_or_null(row, "referFromName");
  const bool is_debt = type == 1 || type == 2;
  // A debt that names no kind of document gets a label by side, with its note appended.
  if (is_debt && !is_value_truthy(kind)) return label_with_note(row, type == 2 ? "Shop cho nợ" : "Khoản cửa hàng còn nợ");
  // What is left without being a debt is a clearing for types 33 and 44, and otherwise a payment.
  if (!is_debt) return label_with_note(row, type == 33 || type == 44 ? "Cấn trừ nợ" : "Trả nợ");
  const char* label = kind == kReferSellOrder      ? "Bán hàng"
                      : kind == kReferRentOrder    ? "Cho thuê"
                      : kind == kReferReturnOrder  ? "Trả hàng"
                      : kind == kReferImportOrder  ? "Nhập hàng"
                      : kind == kReferReturnImport ? "Trả hàng nhập"
                                                : nullptr;
  // A document kind outside the list yields a null cell, even when the row has a note.
  if (label == nullptr) return nullptr;
  // Here the note replaces the label, whereas label_with_note appends it.
  const Json* note = truthy_member_of(row, "note");
  return note != nullptr ? *note : Json(label);
}

// Builds the cells of one entry row. In the open scope the three money columns mean original debt,
// paid and remaining; otherwise they mean debt added, money paid and balance after the entry.
Json report_entry_cells(const DebtReportData& data, const Json& row, const Json* document, double offset,
                        const EmployeeNames& employees) {
  const bool open_mode = data.scope == "open";
  const bool no_debt = is_no_debt_order_row(row);
  const std::int64_t type = read_json_i64(field_or_null(row, "type"));
  const bool is_debt = type == 1 || type == 2;
  Json cells = Json::object();
  cells["time"] = format_export_datetime(field_or_null(row, "time"), offset);
  auto employee = employees.find(json_text_null_as_empty(field_or_null(row, "employeeId")));
  cells["employee"] = employee != employees.end() ? employee->second : "";
  // Payments and clearings get no code, even when a document was found for them.
  if (document != nullptr && (no_debt || (is_debt && truthy_field(row, "referFromName"))))
    cells["code"] = document_display_code(document);
  cells["info"] = report_entry_info(row, type);
  if (open_mode) {
    cells["amount"] = field_or_null(row, "amount");
    const Json& paid = field_or_null(row, "paid");
    // A stored paid value wins; when it is null the figure is worked out from the row.
    cells["income"] = paid.is_null() ? make_json_number(pay_book_paid_amount(row)) : paid;
    cells["debtAmount"] = field_or_null(row, "remain");
  } else {
    if (is_debt) cells["amount"] = field_or_null(row, "amount");
    // The amount of a debt-free order goes under payments, not debts, since it added nothing to
    // the balance.
    if (no_debt || type == 11 || type == 22 || type == 33 || type == 44) cells["income"] = field_or_null(row, "amount");
    cells["debtAmount"] = field_or_null(row, "debtAmount");
  }
  return cells;
}

// The unit comes from the product, then from the line, then falls back to empty text.
Json report_line_cells(const Json& line) {
  auto [product, label] = resolve_line_product(line);
  Json unit = product.is_object() && truthy_field(product, "unit") ? product["unit"] : Json();
  if (unit.is_null()) unit = truthy_field(line, "unit") ? line["unit"] : Json("");
  Json price = line_price_value(line);
  // Worked out from price and quantity, not taken from the line: 15000 times 2 gives 30000. It has
  // to come before price is moved into the result.
  const double net = read_json_f64(price) * number_field(line, "quantity");
  return {{"code", product.is_object() && truthy_field(product, "skuCode") ? product["skuCode"] : Json("")},
          {"info", std::move(label)},
          {"quantity", field_or_null(line, "quantity")},
          {"unit", std::move(unit)},
          {"price", std::move(price)},
          {"netAmount", make_json_number(net)}};
}

// The line rows and adjustment rows of an entry's document.
XlsxStatus write_document_rows(lxw_worksheet* sheet, lxw_row_t& r, const Json& row, const Json& document,
                               const ReportFormats& f) {
  // r advances after each successful write, so on return it is the next free row and the caller
  // can carry on from it.
  for (const Json& line : document_line_array(document)) {
    if (auto ok = write_report_row(sheet, r, report_line_cells(line), f.detail); !ok) return ok;
    ++r;
  }
  const Json& kind = field_or_null(row, "referFromName");
  for (const auto& [label, amount] : document_adjustments(kind, document)) {
    if (auto ok = write_adjustment_row(sheet, r, label, amount, f); !ok) return ok;
    ++r;
  }
  // Rent orders are not in this list and so get no prepaid row.
  const bool prepaid_kind = kind.is_string() && (kind == kReferSellOrder || kind == kReferReturnOrder ||
                                                 kind == kReferImportOrder || kind == kReferReturnImport);
  const double a = number_field(row, "amount");
  const double t = number_field(document, "netAmount");
  // The part of the document total that did not become debt is shown as a negative figure: a total
  // of 1000000 with an amount of 700000 gives -300000. Equal amounts give no row.
  if (prepaid_kind && a < t) {
    if (auto ok = write_adjustment_row(sheet, r, "Trả trước", a - t, f); !ok) return ok;
    ++r;
  }
  return {};
}

std::string report_period_text(const DebtReportData& data, double offset) {
  // A text set by the open or cycle scope wins over one derived from the bounds.
  if (data.period_text) return *data.period_text;
  // Matches the epoch start, whether set by the cycle scope or sent in a request, and avoids
  // printing 1970 as a real start date.
  if (data.start.size() >= 23 && data.start.starts_with("1970-01-01T00:00:00.000"))
    return "Từ trước đến ngày " + format_export_date(Json(data.end), offset);
  return "Từ ngày " + format_export_date(Json(data.start), offset) + " đến ngày " +
         format_export_date(Json(data.end), offset);
}

// Figures followed by words: 1500000 with "đồng" starts as "1.500.000 (" and ends in " đồng)".
std::string balance_text(double amount, const std::string& symbol) {
  return format_grouped_number(amount) + " (" + spell_signed_amount(amount) + " " + symbol + ")";
}

}  // namespace

// A code outside the list is returned unchanged, and a currency that is not text gives an empty
// symbol.
std::string debt_report_currency_symbol(const Json& shop) {
  const Json& currency = field_or_null(shop, "currency");
  if (!currency.is_string()) return "";
  const std::string& code = currency.get_ref<const std::string&>();
  if (code == "VND") return "đồng";
  if (code == "USD" || code == "HKD" || code == "CAD" || code == "SGD") return "$";
  if (code == "JPY") return "¥";
  if (code == "KRW") return "₩";
  if (code == "EUR") return "€";
  if (code == "GBP") return "£";
  return code;
}

// The sign is spelled separately, so the speller gets a positive number: -5 becomes "âm " and the
// words for 5.
std::string spell_signed_amount(double amount) {
  if (amount < 0) return "âm " + spell_amount_vietnamese(-amount);
  return spell_amount_vietnamese(amount);
}

// Derives both balances from the rows. A type 2 debt of 300 with balance 500, followed by a type
// 22 payment of 100 with balance 400, gives opening 200 and closing 400.
DebtReportBalances debt_report_balances(const DebtReportData& data) {
  const Json* first = nullptr;
  const Json* last = nullptr;
  for (const Json& row : data.rows) {
    // Debt-free orders did not change the balance, so working back from the amount of one would
    // give a false opening figure.
    if (is_no_debt_order_row(row)) continue;
    if (first == nullptr) first = &row;
    last = &row;
  }
  DebtReportBalances b;
  b.opening = first != nullptr ? pay_book_debt_before(*first) : 0;
  // A known opening entry takes precedence over the value worked back from the first row.
  if (data.opening) b.opening = number_field(*data.opening, "debtAmount");
  if (last != nullptr)
    b.closing = number_field(*last, "debtAmount");
  else
    b.closing = data.opening ? number_field(*data.opening, "debtAmount") : 0;
  // Open debts are picked from the history and do not form a continuous run, so the last row's
  // balance says nothing about the total; the contact's own debt is used.
  if (data.scope == "open") b.closing = data.contact_debt;
  return b;
}

// Fills one new sheet from top to bottom and stops at the first failing write, returning its
// error.
XlsxStatus write_debt_report_workbook(const ExportWorkbook& book, const DebtReportData& data, const Json& shop,
                                      const Json& contact, const EmployeeNames& employees) {
  const bool open_mode = data.scope == "open";
  const double offset = get_shop_offset_hours(shop);
  const DebtReportBalances balances = debt_report_balances(data);
  // The rows' documents are scanned before any cell is written, because the number format is set
  // once for the sheet.
  const ReportFormats f = make_report_formats(book, detail_number_format(data));
  const char* sheet_name = open_mode ? (data.kind == 1 ? "Các khoản còn phải thu" : "Các khoản còn phải trả")
                                     : (data.kind == 1 ? "Công nợ phải thu" : "Công nợ phải trả");
  auto added = book.add_sheet(sheet_name);
  if (!added) return std::unexpected(added.error());
  lxw_worksheet* sheet = *added;
  for (lxw_col_t c = 0; c < kReportColumns.size(); ++c)
    if (auto ok = xlsx_ok(worksheet_set_column(sheet, c, c, kReportColumns[c].width, nullptr)); !ok) return ok;

  const std::string symbol = debt_report_currency_symbol(shop);
  struct Line {
    std::string text;
    double size;
    bool bold;
    lxw_color_t color;
    bool shown;
  };
  const Line lines[] = {
      {data.title, 16, true, 0, true},
      {report_period_text(data, offset), 12, false, 0, true},
      {"Đối tác: " + json_text_null_as_empty(field_or_null(contact, "fullName")) +
           "    -     ĐT: " + json_text_null_as_empty(field_or_null(contact, "phone")),
       12, true, 0, true},
      {"Cửa hàng: " + json_text_null_as_empty(field_or_null(shop, "shopName")) +
           "    -     ĐT: " + json_text_null_as_empty(field_or_null(shop, "shopPhone")),
       12, false, 0, true},
      {"Dư nợ đầu kỳ: " + balance_text(balances.opening, symbol), 12, true, kRed, !open_mode},
      {std::string(open_mode ? "Tổng còn phải thanh toán" : "Dư nợ cuối kỳ") + ": " +
           balance_text(balances.closing, symbol),
       12, true, kBlue, true},
      {data.note.value_or(""), 12, true, 0xFF8C00, data.note.has_value()},
      {"Ngày xuất báo cáo: " + format_export_datetime(Json(format_now_iso()), offset), 12, false, 0, true},
  };
  // Moves on for written lines only, so a hidden opening balance or an absent note leaves no blank
  // row.
  lxw_row_t r = 0;
  for (const Line& line : lines) {
    if (!line.shown) continue;
    if (auto ok = write_report_line(sheet, r, line.text, information_format(book, line.size, line.bold, line.color));
        !ok)
      return ok;
  }
  for (lxw_col_t c = 0; c < kReportColumns.size(); ++c) {
    const char* header = open_mode ? kReportColumns[c].open_header : kReportColumns[c].header;
    if (auto ok = xlsx_ok(worksheet_write_string(sheet, r, c, header, f.header[c])); !ok) return ok;
  }
  ++r;
  for (const Json& row : data.rows) {
    const Json* document = report_row_document(data, row);
    if (auto ok = write_report_row(sheet, r, report_entry_cells(data, row, document, offset, employees), f.entry); !ok)
      return ok;
    ++r;
    const std::int64_t type = read_json_i64(field_or_null(row, "type"));
    // Lines are listed under the entry that created the debt and under debt-free orders. A payment
    // may point to the same document; listing it there too would repeat the goods.
    if (document != nullptr && (is_no_debt_order_row(row) || type == 1 || type == 2)) {
      if (auto ok = write_document_rows(sheet, r, row, *document, f); !ok) return ok;
    }
  }
  return {};
}

// The database reads come before the workbook is created, so a missing contact or a failed read
// ends the export before there is a workbook to deal with.
Result<PreparedExport> prepare_debt_report_export(DbConn& conn, const Session& session, const DebtReportInput& input,
                                                  const std::filesystem::path& folder) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto contact = find_shop_contact_in_paybook_export(conn, session.shopId, input.contact_id);
  if (!contact) return fail(contact.error());
  // The outer result reports a failed read, the inner one whether the contact was found; both have
  // to be checked before the double dereference below.
  if (!*contact) return fail_invalid_data("Không tìm thấy khách hàng");
  auto data = build_debt_report_data(conn, session.shopId, *shop, **contact, input);
  if (!data) return fail(data.error());
  auto employees = select_rows(conn, "Employees", StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId)}});
  if (!employees) return fail(employees.error());
  auto book = ExportWorkbook::create(folder);
  if (!book) return fail(book.error());
  if (auto filled = map_xlsx_error(
          write_debt_report_workbook(*book, *data, *shop, **contact, load_employee_names(*employees)));
      !filled)
    return fail(filled.error());
  ExportFileName name{"Bao-Cao-Cong-No-" + ascii_file_name(json_text_null_as_empty(field_or_null(**contact, "fullName"))),
                      get_now_millis()};
  // Ownership of the filled workbook passes to the caller together with its file name.
  return PreparedExport{std::move(*book), std::move(name)};
}

}  // namespace mirel
