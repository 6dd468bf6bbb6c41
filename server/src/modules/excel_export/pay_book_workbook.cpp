/*
 * Fills the seven-sheet pay-book workbook of one shop page by page. The writer first adds all
 * sheets with their headers, then takes pages of contacts in debt, then pages of pay-book entries,
 * and closes with the total rows. Each sheet keeps its own counter and running sum between pages,
 * so rows must come in between start and finish. Sheets are addressed by position, which ties the
 * order in which they are added to the indexes used when rows and totals are written.
 */
#include "modules/excel_export/pay_book_workbook.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <optional>

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/json_rows.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The left join keeps an entry whose contact row is gone, with null name and phone, and matching
// on shopId too keeps other shops' contacts out. Both ends of the period are included, and
// payBookId settles the order of entries with equal time.
constexpr const char* kPayBookPeriodSql =
    "SELECT pb.\"payBookId\", pb.\"time\", pb.\"type\", pb.\"amount\", pb.\"paid\", pb.\"remain\", pb.\"note\",\n"
    "                pb.\"employeeId\", pb.\"contactId\", c.\"fullName\" AS \"contactFullName\", c.\"phone\" AS "
    "\"contactPhone\"\n"
    "            FROM \"PayBooks\" pb\n"
    "            LEFT JOIN \"Contacts\" c ON c.\"contactId\" = pb.\"contactId\" AND c.\"shopId\" = pb.\"shopId\"\n"
    "            WHERE pb.\"shopId\" = ? AND pb.\"time\" >= ? AND pb.\"time\" <= ?\n"
    "            ORDER BY pb.\"time\" DESC, pb.\"payBookId\" ASC";

constexpr double kPayBookRowHeight = 20;
constexpr std::uint16_t kTotalLabelCol = 2;  // C
constexpr std::uint16_t kDebtRemainCol = 6;  // G
constexpr std::uint16_t kContactDebtCol = 3;  // D
// The value lies above the column count of every sheet, so the range test in write_pay_book_row
// fails and nothing is summed.
constexpr std::uint16_t kNoTotalCol = UINT16_MAX;  // a sheet without a total

constexpr ExportColumn kHistoryColumns[] = {{"STT", 5},           {"Thời gian", 20},      {"Tên khách hàng", 20},
                                            {"SĐT khách hàng", 20}, {"Hành động", 15},      {"Số tiền", 15, true},
                                            {"Ghi chú", 40},       {"Nhân viên", 30}};
// The columns stand in the order of pay_book_line_values; a change to one must be made in the
// other, or values land under the wrong header. The true flag selects the money format.
constexpr std::array<ExportColumn, 9> debt_columns(const char* remain_header) {
  return {{{"STT", 5},
           {"Thời gian", 20},
           {"Tên khách hàng", 20},
           {"SĐT khách hàng", 20},
           {"Tiền nợ", 15, true},
           {"Đã trả", 15, true},
           {remain_header, 15, true},
           {"Ghi chú", 40},
           {"Nhân viên", 30}}};
}
// The writer keeps only a span over these arrays, so they need static storage and cannot be built
// inside start.
constexpr auto kReceivableColumns = debt_columns("Cần thu");
constexpr auto kPayableColumns = debt_columns("Cần trả");

PayBookFormats make_pay_book_formats(const ExportWorkbook& book) {
  // The five formats go to the members by position, so a new or moved member of PayBookFormats
  // shifts them.
  PayBookFormats f{add_sized_format(book, 12), add_sized_format(book, 12), add_sized_format(book, 12, true),
                   add_sized_format(book, 14, true), add_sized_format(book, 14, true)};
  format_set_num_format(f.money, "#,##0");
  format_set_num_format(f.total, "#,##0");
  return f;
}

const char* pay_book_action_text(std::int64_t type) {
  switch (type) {
    case 1: return "Tôi mượn nợ";
    case 2: return "Tôi cho nợ";
    case 11: return "Tôi trả nợ";
    case 22: return "Khách trả nợ";
    case 33: return "Tôi cấn trừ nợ";
    case 44: return "Khách cấn trừ nợ";
    default: return "";
  }
}

// A debt value of a contact as the summary reads it: numbers, booleans and
// readable texts; anything else skips the contact.
std::optional<double> contact_debt_value(const Json& value) {
  if (value.is_number() || value.is_boolean()) return read_json_f64(value);
  if (value.is_string()) return parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  return std::nullopt;
}

// One data row: its values in column order, numeric columns in the money
// format; the sum of the numbers of `sum_col` grows by that cell.
XlsxStatus write_pay_book_row(lxw_worksheet* sheet, std::uint32_t row, std::span<const ExportColumn> columns,
                              const std::vector<Json>& values, const PayBookFormats& f, std::uint16_t sum_col,
                              double& sum) {
  for (std::uint16_t c = 0; c < values.size(); ++c) {
    if (auto ok = write_json_cell(sheet, row, c, values[c], columns[c].numeric ? f.money : f.text); !ok) return ok;
  }
  if (sum_col < values.size() && values[sum_col].is_number()) sum += values[sum_col].get<double>();
  return {};
}

// The total row right below `rows` data rows: the label in C, the SUM of the
// column over the data rows, row height 20.
XlsxStatus write_pay_book_total(lxw_worksheet* sheet, std::uint32_t rows, std::uint16_t col, const char* label,
                                double sum, const PayBookFormats& f) {
  // Library rows count from 0, with the header in row 0. Three data rows fill rows 1 to 3 and the
  // total goes to row 4; the rows + 1 passed to write_column_total is the same 4, but there it is
  // the last data row in Excel's numbering from 1.
  const std::uint32_t total_row = rows + 1;
  if (auto ok = xlsx_ok(worksheet_write_string(sheet, total_row, kTotalLabelCol, label, f.title)); !ok) return ok;
  if (auto ok = write_column_total(sheet, total_row, col, rows + 1, sum, f.total); !ok) return ok;
  return xlsx_ok(worksheet_set_row(sheet, total_row, kPayBookRowHeight, nullptr));
}

// The contacts' sheet of one side: name, header and total label, and the
// contact member its debt is read from.
struct ContactDebtSide {
  const char* name;
  const char* debt_header;
  const char* debt_key;
  const char* total_label;
};
// The position here is also the sheet index and the index into kContactColumns: 0 for what
// contacts owe the shop, 1 for what the shop owes them.
constexpr ContactDebtSide kContactSides[] = {
    {"Khách hàng cần thu", "Tiền nợ cần thu", "debtFromBuyer", "Tổng cần thu"},
    {"Khách hàng cần trả", "Tiền nợ cần trả", "debtFromSeller", "Tổng cần trả"}};
constexpr std::array<ExportColumn, 4> contact_debt_columns(const char* debt_header) {
  return {{{"STT", 5}, {"Tên khách hàng", 20}, {"SĐT khách hàng", 20}, {debt_header, 15, true}}};
}
constexpr std::array<std::array<ExportColumn, 4>, 2> kContactColumns = {
    contact_debt_columns(kContactSides[0].debt_header), contact_debt_columns(kContactSides[1].debt_header)};

// Sheets 4 to 7: receivable, payable, lent, borrowed.
constexpr const char* kDebtSheetNames[] = {"Khoản nợ cần thu", "Khoản nợ cần trả", "Khoản cho nợ", "Khoản mượn nợ"};

}  // namespace

ExportStatement pay_book_period_query(const std::string& shop_id, const ExportTimeRange& range) {
  return {kPayBookPeriodSql, {shop_id, range.start, range.end}};
}

// A contact in debt on either side is taken once, even when both sides are above 0; write_contacts
// then sorts out which sheets it belongs on. Inactive contacts are left out.
StoreQuery pay_book_debt_contacts_query(const std::string& shop_id) {
  return StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true),
                                StoreFilter::Or({StoreFilter::Gt("debtFromBuyer", 0),
                                                 StoreFilter::Gt("debtFromSeller", 0)})},
                    .order = {StoreOrder{"updatedAt", true}}};
}

std::vector<Json> pay_book_line_values(double offset_hours, const ExportLabelMaps& labels, const Json& row,
                                       std::uint32_t number) {
  return {number,
          format_export_datetime(field_or_null(row, "time"), offset_hours),
          field_or_null(row, "contactFullName"),
          strip_whitespace_value(field_or_null(row, "contactPhone")),
          field_or_null(row, "amount"),
          field_or_null(row, "paid"),
          field_or_null(row, "remain"),
          field_or_null(row, "note"),
          lookup_label(labels, field_or_null(row, "employeeId"))};
}

// The writer keeps a pointer to labels and the sheet handles of book, so both must outlive its
// use.
std::expected<PayBookWorkbookWriter, lxw_error> PayBookWorkbookWriter::start(const ExportWorkbook& book,
                                                                          const ExportLabelMaps& labels,
                                                                          double offset_hours) {
  PayBookWorkbookWriter writer(labels, offset_hours);
  const PayBookFormats f = make_pay_book_formats(book);
  writer.formats_ = f;
  // The order of the calls fixes the indexes: 0 and 1 for the contacts, 2 for the history, 3 to 6
  // for the debt sheets. write_contacts, write_entries and finish rely on them.
  auto add = [&](const char* name, std::span<const ExportColumn> columns, const char* total_label) -> XlsxStatus {
    auto added = book.add_sheet(name);
    if (!added) return std::unexpected(added.error());
    writer.sheets_.push_back({*added, columns, total_label});
    return write_header_row(*added, columns, f.header);
  };
  for (std::size_t side = 0; side < 2; ++side) {
    if (auto ok = add(kContactSides[side].name, kContactColumns[side], kContactSides[side].total_label); !ok)
      return std::unexpected(ok.error());
  }
  if (auto ok = add("Lịch sử chi tiết", kHistoryColumns, nullptr); !ok) return std::unexpected(ok.error());
  for (std::size_t i = 0; i < std::size(kDebtSheetNames); ++i) {
    const bool receivable = i % 2 == 0;
    if (auto ok = add(kDebtSheetNames[i], receivable ? std::span<const ExportColumn>(kReceivableColumns)
                                                     : std::span<const ExportColumn>(kPayableColumns),
                      receivable ? "Tổng cần thu" : "Tổng cần trả");
        !ok)
      return std::unexpected(ok.error());
  }
  return writer;
}

// The counter is the next row and the running number at once: the caller has already put it in
// values as the first cell, so it moves on only after the row is written.
XlsxStatus PayBookWorkbookWriter::write_row(Sheet& target, const std::vector<Json>& values, std::uint16_t sum_col) {
  const PayBookFormats& f = formats_;
  if (auto ok = write_pay_book_row(target.sheet, target.counter, target.columns, values, f, sum_col, target.sum); !ok)
    return ok;
  ++target.counter;
  return {};
}

XlsxStatus PayBookWorkbookWriter::write_contacts(std::span<const Json> contacts) {
  for (const Json& contact : contacts) {
    for (std::size_t side = 0; side < 2; ++side) {
      const Json& debt = field_or_null(contact, kContactSides[side].debt_key);
      const std::optional<double> value = contact_debt_value(debt);
      // Written as a negation so that NaN is skipped as well. The query takes contacts with a debt
      // on either side, so each side needs its own test: debtFromBuyer 200 with debtFromSeller 0
      // gives one row, on the first sheet.
      if (!value || !(*value > 0)) continue;
      Sheet& target = sheets_[side];
      const std::vector<Json> values = {target.counter, field_or_null(contact, "fullName"),
                                        strip_whitespace_value(field_or_null(contact, "phone")), debt};
      if (auto ok = write_row(target, values, kContactDebtCol); !ok) return ok;
    }
  }
  return {};
}

XlsxStatus PayBookWorkbookWriter::write_entries(std::span<const Json> rows) {
  Sheet& history = sheets_[kHistorySheet];
  for (const Json& row : rows) {
    const std::int64_t type = read_json_i64(field_or_null(row, "type"));
    const std::vector<Json> history_values = {history.counter,
                                              format_export_datetime(field_or_null(row, "time"), offset_hours_),
                                              field_or_null(row, "contactFullName"),
                                              strip_whitespace_value(field_or_null(row, "contactPhone")),
                                              pay_book_action_text(type),
                                              field_or_null(row, "amount"),
                                              field_or_null(row, "note"),
                                              lookup_label(*labels_, field_or_null(row, "employeeId"))};
    if (auto ok = write_row(history, history_values, kNoTotalCol); !ok) return ok;
    // Repayments and offsets, such as 11 or 44, end here with their history row.
    if (type != 2 && type != 1) continue;
    // Every debt on the lent or borrowed sheet, an unsettled one also on
    // the receivable or payable sheet.
    const std::size_t all = kHistorySheet + (type == 2 ? 3 : 4);
    const std::size_t open = kHistorySheet + (type == 2 ? 1 : 2);
    for (std::size_t target : {all, open}) {
      // A settled debt is kept off the open sheet: besides the history, type 2 with remain 0
      // appears on sheet 5 only, with remain 50 on sheets 5 and 3.
      if (target == open && number_field(row, "remain") == 0) continue;
      Sheet& sheet = sheets_[target];
      if (auto ok = write_row(sheet, pay_book_line_values(offset_hours_, *labels_, row, sheet.counter), kDebtRemainCol);
          !ok)
        return ok;
    }
  }
  return {};
}

XlsxStatus PayBookWorkbookWriter::finish() {
  const PayBookFormats& f = formats_;
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const Sheet& sheet = sheets_[i];
    if (sheet.total_label == nullptr) continue;
    const std::uint16_t col = i < kHistorySheet ? kContactDebtCol : kDebtRemainCol;
    // The counter stands at the next free row, so counter - 1 is the number of data rows; on an
    // empty sheet it is 0 and the total stands right below the header.
    if (auto ok = write_pay_book_total(sheet.sheet, sheet.counter - 1, col, sheet.total_label, sheet.sum, f); !ok)
      return ok;
  }
  return {};
}

Result<PreparedExport> prepare_pay_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                               const std::filesystem::path& folder) {
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  auto writer = PayBookWorkbookWriter::start(*book, read->labels, get_shop_offset_hours(read->shop));
  // start fails with a bare library code, wrapped here as an XlsxStatus so that map_xlsx_error can
  // turn it into the error this function returns.
  if (!writer) return fail(map_xlsx_error(XlsxStatus(std::unexpect, writer.error())).error());
  // Contacts and entries are fed to the writer in pages; numbering and sums go on from one page to
  // the next because they live in the writer, not in the callback.
  auto contacts = for_each_store_page(conn, "Contacts", pay_book_debt_contacts_query(session.shopId), kExportPageRows,
                                      [&](std::vector<Json>& page) { return map_xlsx_error(writer->write_contacts(page)); });
  if (!contacts) return fail(contacts.error());
  const ExportStatement period = pay_book_period_query(session.shopId, range);
  auto entries = for_each_json_row_page(conn, period.sql, period.params, kExportPageRows,
                                        [&](std::vector<Json>& page) { return map_xlsx_error(writer->write_entries(page)); });
  if (!entries) return fail(entries.error());
  // The totals need the final sums and row counts, so finish runs after both reads. It also has to
  // come before the book is moved out, as the writer still works on its sheets.
  if (auto filled = map_xlsx_error(writer->finish()); !filled) return fail(filled.error());
  return PreparedExport{std::move(*book), shop_export_file_name("So-No-", read->shop)};
}

}  // namespace mirel
