/*
 * Gives importers a uniform view of a workbook: sheets loaded from bytes, cells addressed from 1,
 * and cell values turned into text. cell_at and count_row_cells translate between those numbers
 * and the grid's own, which start at 0. map_header_columns builds on both, and on
 * format_cell_text, to tell which column holds which key.
 */
#include "modules/excel_import/workbook.hpp"

#include <cmath>

#include "text/number_text.hpp"
#include "text/slug.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "text/written_time.hpp"

namespace mirel {

namespace {

// A date-time cell's instant; a serial that is no number reads as the epoch.
std::string date_time_text(double serial) {
  // NaN is caught before the conversion to milliseconds. A serial that cannot be converted or
  // formatted gives the empty text instead.
  if (std::isnan(serial)) return format_time_millis(0).value_or("");
  const std::optional<std::int64_t> millis = excel_serial_millis(serial);
  return millis ? format_time_millis(*millis).value_or("") : std::string();
}

const char* error_text(CellErrorKind kind) {
  switch (kind) {
    case CellErrorKind::Div0: return "#DIV/0!";
    case CellErrorKind::NotAvailable: return "#N/A";
    case CellErrorKind::Name: return "#NAME?";
    case CellErrorKind::Null: return "#NULL!";
    case CellErrorKind::Num: return "#NUM!";
    case CellErrorKind::Ref: return "#REF!";
    case CellErrorKind::Value: return "#VALUE!";
    case CellErrorKind::GettingData: return "#DATA!";
  }
  return "#VALUE!";
}
}  // namespace

std::expected<std::vector<ImportSheet>, std::string> load_xlsx_sheets(std::string_view bytes) {
  auto sheets = read_xlsx_workbook(bytes);
  // The reader's own error is dropped, so the user gets the same message whatever went wrong.
  if (!sheets) return std::unexpected(std::string(kUnreadableWorkbookMessage));
  return std::move(*sheets);
}

const Cell& cell_at(const CellGrid& grid, std::uint32_t row, std::uint32_t col) {
  // The empty cell is static because a reference to it is returned. Row or column 0 must stop
  // here: the unsigned subtraction below would wrap to 4294967295.
  static const Cell kEmpty;
  if (row == 0 || col == 0) return kEmpty;
  return grid.at(row - 1, col - 1);
}

std::uint32_t count_row_cells(const CellGrid& grid, std::uint32_t row) {
  if (row == 0 || grid.empty()) return 0;
  auto cells = grid.row_cells(row - 1);
  // Walking from the right ends at the first cell with content. With values in A and C and an
  // empty text in E, the grid column is 2 and the result 3.
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    const Cell& c = it->value;
    if (c.kind == CellKind::Empty || (c.kind == CellKind::Text && c.text.empty())) continue;
    return it->col + 1;
  }
  return 0;
}

std::string format_cell_text(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Integer: return std::to_string(cell.integer);
    case CellKind::Float: return number_text_exact(cell.number);
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration: return cell.text;
    case CellKind::Boolean: return cell.boolean ? "true" : "false";
    case CellKind::DateTime: return date_time_text(cell.number);
    case CellKind::Error: return error_text(cell.error);
    case CellKind::Empty: break;
  }
  return {};
}

HeaderColumns map_header_columns(HeaderKeyTable table, const ImportSheet& sheet) {
  std::map<std::string, std::string_view> key_by_slug;
  for (const auto& [header, key] : table) key_by_slug[make_slug(trim_unicode_whitespace(header))] = key;
  // The result borrows the sheet and the table, so both must outlive it; the keys in key_by_column
  // are copies.
  HeaderColumns out{&sheet, table, {}};
  // With 3 pairs in the table and 5 filled header cells, columns 1 to 3 are read. Two columns with
  // the same slug both get the key.
  const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(table.size()), count_row_cells(sheet.cells, 1));
  for (std::uint32_t c = 1; c <= n; ++c) {
    auto it = key_by_slug.find(make_slug(format_cell_text(cell_at(sheet.cells, 1, c))));
    if (it != key_by_slug.end()) out.key_by_column[c] = std::string(it->second);
  }
  return out;
}

}  // namespace mirel
