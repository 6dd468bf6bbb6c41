#include "modules/excel_export/pay_book_workbook.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <optional>

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/json_rows.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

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
constexpr std::uint16_t kNoTotalCol = UINT16_MAX;  // a sheet without a total

constexpr ExportColumn kHistoryColumns[] = {{"STT", 5},           {"Thời gian", 20},      {"Tên khách hàng", 20},
                                            {"SĐT khách hàng", 20}, {"Hành động", 15},      {"Số tiền", 15, true},
                                            {"Ghi chú", 40},       {"Nhân viên", 30}};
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
constexpr auto kReceivableColumns = debt_columns("Cần thu");
constexpr auto kPayableColumns = debt_columns("Cần trả");

struct PayBookFormats {
  lxw_format* text;
  lxw_format* money;
  lxw_format* header;
  lxw_format* title;
  lxw_format* total;
};

PayBookFormats make_pay_book_formats(const ExportWorkbook& book) {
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
  const std::uint32_t total_row = rows + 1;
  if (auto ok = xlsx_ok(worksheet_write_string(sheet, total_row, kTotalLabelCol, label, f.title)); !ok) return ok;
  if (auto ok = write_column_total(sheet, total_row, col, rows + 1, sum, f.total); !ok) return ok;
  return xlsx_ok(worksheet_set_row(sheet, total_row, kPayBookRowHeight, nullptr));
}

XlsxStatus write_contact_debt_sheet(const ExportWorkbook& book, const PayBookFormats& f,
                                    const std::vector<Json>& contacts, const char* name, const char* debt_header,
                                    const char* debt_key, const char* total_label) {
  auto added = book.add_sheet(name);
  if (!added) return std::unexpected(added.error());
  lxw_worksheet* sheet = *added;
  const ExportColumn columns[] = {{"STT", 5}, {"Tên khách hàng", 20}, {"SĐT khách hàng", 20}, {debt_header, 15, true}};
  if (auto ok = write_header_row(sheet, columns, f.header); !ok) return ok;
  std::uint32_t counter = 1;
  double sum = 0;
  for (const Json& contact : contacts) {
    const Json& debt = field_or_null(contact, debt_key);
    const std::optional<double> value = contact_debt_value(debt);
    if (!value || !(*value > 0)) continue;
    const std::vector<Json> values = {counter, field_or_null(contact, "fullName"),
                                      strip_whitespace_value(field_or_null(contact, "phone")), debt};
    if (auto ok = write_pay_book_row(sheet, counter, columns, values, f, kContactDebtCol, sum); !ok) return ok;
    ++counter;
  }
  return write_pay_book_total(sheet, counter - 1, kContactDebtCol, total_label, sum, f);
}

// A debt sheet being filled: its worksheet, the next row number and the sum
// of its remain column.
struct DebtSheet {
  lxw_worksheet* sheet = nullptr;
  std::span<const ExportColumn> columns;
  const char* total_label = "";
  std::uint32_t counter = 1;
  double sum = 0;
};

}  // namespace

Result<std::vector<Json>> read_pay_book_period_rows(DbConn& conn, const std::string& shop_id,
                                                    const ExportTimeRange& range) {
  return query_json_rows(conn, kPayBookPeriodSql, {shop_id, range.start, range.end});
}

Result<std::vector<Json>> read_pay_book_debt_contacts(DbConn& conn, const std::string& shop_id) {
  return select_rows(conn, "Contacts",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true),
                                            StoreFilter::Or({StoreFilter::Gt("debtFromBuyer", 0),
                                                             StoreFilter::Gt("debtFromSeller", 0)})},
                                .order = {StoreOrder{"updatedAt", true}}});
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

XlsxStatus build_pay_book_workbook(const ExportWorkbook& book, const std::vector<Json>& rows,
                                   const std::vector<Json>& contacts, const ExportLabelMaps& labels,
                                   double offset_hours) {
  const PayBookFormats f = make_pay_book_formats(book);
  if (auto ok = write_contact_debt_sheet(book, f, contacts, "Khách hàng cần thu", "Tiền nợ cần thu", "debtFromBuyer",
                                         "Tổng cần thu");
      !ok)
    return ok;
  if (auto ok = write_contact_debt_sheet(book, f, contacts, "Khách hàng cần trả", "Tiền nợ cần trả", "debtFromSeller",
                                         "Tổng cần trả");
      !ok)
    return ok;
  auto history = book.add_sheet("Lịch sử chi tiết");
  if (!history) return std::unexpected(history.error());
  if (auto ok = write_header_row(*history, kHistoryColumns, f.header); !ok) return ok;
  // Sheets 4 to 7: receivable, payable, lent, borrowed.
  std::array<DebtSheet, 4> debts = {{{nullptr, kReceivableColumns, "Tổng cần thu"},
                                     {nullptr, kPayableColumns, "Tổng cần trả"},
                                     {nullptr, kReceivableColumns, "Tổng cần thu"},
                                     {nullptr, kPayableColumns, "Tổng cần trả"}}};
  const char* names[] = {"Khoản nợ cần thu", "Khoản nợ cần trả", "Khoản cho nợ", "Khoản mượn nợ"};
  for (std::size_t i = 0; i < debts.size(); ++i) {
    auto added = book.add_sheet(names[i]);
    if (!added) return std::unexpected(added.error());
    debts[i].sheet = *added;
    if (auto ok = write_header_row(debts[i].sheet, debts[i].columns, f.header); !ok) return ok;
  }
  auto write_debt = [&](DebtSheet& target, const Json& row) -> XlsxStatus {
    const std::vector<Json> values = pay_book_line_values(offset_hours, labels, row, target.counter);
    if (auto ok = write_pay_book_row(target.sheet, target.counter, target.columns, values, f, kDebtRemainCol,
                                     target.sum);
        !ok)
      return ok;
    ++target.counter;
    return {};
  };
  std::uint32_t history_counter = 1;
  double no_sum = 0;
  for (const Json& row : rows) {
    const std::int64_t type = read_json_i64(field_or_null(row, "type"));
    const std::vector<Json> history_values = {history_counter,
                                              format_export_datetime(field_or_null(row, "time"), offset_hours),
                                              field_or_null(row, "contactFullName"),
                                              strip_whitespace_value(field_or_null(row, "contactPhone")),
                                              pay_book_action_text(type),
                                              field_or_null(row, "amount"),
                                              field_or_null(row, "note"),
                                              lookup_label(labels, field_or_null(row, "employeeId"))};
    if (auto ok = write_pay_book_row(*history, history_counter, kHistoryColumns, history_values, f, kNoTotalCol, no_sum); !ok)
      return ok;
    const double remain = number_field(row, "remain");
    if (type == 2 || type == 1) {
      DebtSheet& all = debts[type == 2 ? 2 : 3];
      DebtSheet& open = debts[type == 2 ? 0 : 1];
      if (auto ok = write_debt(all, row); !ok) return ok;
      if (!(remain == 0)) {
        if (auto ok = write_debt(open, row); !ok) return ok;
      }
    }
    ++history_counter;
  }
  for (DebtSheet& debt : debts) {
    if (auto ok = write_pay_book_total(debt.sheet, debt.counter - 1, kDebtRemainCol, debt.total_label, debt.sum, f);
        !ok)
      return ok;
  }
  return {};
}

Result<PreparedExport> prepare_pay_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                               const std::filesystem::path& folder) {
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  auto rows = read_pay_book_period_rows(conn, session.shopId, range);
  if (!rows) return fail(rows.error());
  auto contacts = read_pay_book_debt_contacts(conn, session.shopId);
  if (!contacts) return fail(contacts.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  if (auto filled = map_xlsx_error(
          build_pay_book_workbook(*book, *rows, *contacts, read->labels, get_shop_offset_hours(read->shop)));
      !filled)
    return fail(filled.error());
  return PreparedExport{std::move(*book), shop_export_file_name("So-No-", read->shop)};
}

}  // namespace mirel
