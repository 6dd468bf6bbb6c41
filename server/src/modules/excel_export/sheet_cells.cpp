/*
 * Turns JSON values into worksheet cells and builds list sheets from them. ListSheetWriter::start
 * adds the sheet, its two formats and the header row; after that each write call fills one row
 * through write_json_cell, which picks the cell kind from the JSON type. The writer's next_row_
 * ties the calls together, serving as the target row, the running number handed to callbacks and
 * the source of the row count. Filling stops at the first writer error, which is passed up
 * unchanged.
 */
#include "modules/excel_export/sheet_cells.hpp"

#include <string>

namespace mirel {

namespace {

// The column letters of a 0-based column (0 -> "A", 26 -> "AA").
std::string column_letters(std::uint16_t col) {
  // Letters are base 26 without a zero digit, hence the 1-based n and the n - 1 in each step.
  // Column 27 starts with n = 28: 27 % 26 = 1 gives 'B', then n = 1 gives 'A' in front, so "AB".
  std::string letters;
  for (unsigned n = col + 1u; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

}  // namespace

std::string_view cut_scalar_values(std::string_view text, std::size_t limit) {
  // A scalar value takes at least one byte, so a text of at most `limit` bytes cannot hold too
  // many and needs no scan.
  if (text.size() <= limit) return text;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // The cut falls on the first byte of a character, so none is split. With limit 2, "aéb" (4
    // bytes) reaches this at byte 3 and keeps "aé". The result is a view into `text` and lives no
    // longer than it.
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

XlsxStatus write_header_row(lxw_worksheet* sheet, std::span<const ExportColumn> columns, lxw_format* header_format) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto col = static_cast<lxw_col_t>(i);
    const ExportColumn& column = columns[i];
    lxw_row_col_options hidden{};
    hidden.hidden = 1;
    lxw_error sized = column.width != 0 ? worksheet_set_column(sheet, col, col, column.width, nullptr)
                                        : worksheet_set_column_opt(sheet, col, col, LXW_DEF_COL_WIDTH, nullptr, &hidden);
    if (auto ok = xlsx_ok(sized); !ok) return ok;
    // A string_view need not end in a zero byte, which the C writer relies on, so the header is
    // copied first.
    std::string header(column.header);
    if (auto ok = xlsx_ok(worksheet_write_string(sheet, 0, col, header.c_str(), header_format)); !ok) return ok;
  }
  return {};
}

XlsxStatus write_json_cell(lxw_worksheet* sheet, std::uint32_t row, std::uint16_t col, const Json& value,
                           lxw_format* format) {
  switch (value.type()) {
    case Json::value_t::null:
      return xlsx_ok(worksheet_write_blank(sheet, row, col, format));
    case Json::value_t::boolean:
      return xlsx_ok(worksheet_write_boolean(sheet, row, col, value.get<bool>() ? 1 : 0, format));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Integers and floats alike are stored as a double, which is exact for whole numbers up to
      // 2^53.
      return xlsx_ok(worksheet_write_number(sheet, row, col, value.get<double>(), format));
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      std::string_view kept = cut_scalar_values(text, kMaxCellChars);
      // Equal sizes mean nothing was cut, so the original string is written without a copy. A cut
      // view has no zero byte at its end, so it needs a string of its own below.
      if (kept.size() == text.size()) return xlsx_ok(worksheet_write_string(sheet, row, col, text.c_str(), format));
      std::string cut(kept);
      return xlsx_ok(worksheet_write_string(sheet, row, col, cut.c_str(), format));
    }
    default: {
      std::string text = value.dump();
      return xlsx_ok(worksheet_write_string(sheet, row, col, text.c_str(), format));
    }
  }
}

XlsxStatus write_column_total(lxw_worksheet* sheet, std::uint32_t row, std::uint16_t col, std::uint32_t last_row,
                              double sum, lxw_format* format) {
  // With last_row 1 the range would run backwards, as in C2:C1, and take in the header and row 2,
  // where the total itself may stand.
  if (last_row < 2) return xlsx_ok(worksheet_write_number(sheet, row, col, 0, format));
  std::string letters = column_letters(col);
  // Column 2 with last_row 5 gives "=SUM(C2:C5)"; the 2 skips the header in sheet row 1.
  std::string formula = "=SUM(" + letters + "2:" + letters + std::to_string(last_row) + ")";
  return xlsx_ok(worksheet_write_formula_num(sheet, row, col, formula.c_str(), format, sum));
}

std::expected<ListSheetWriter, lxw_error> ListSheetWriter::start(const ExportWorkbook& book, const char* name,
                                                                std::span<const ExportColumn> columns) {
  auto added = book.add_sheet(name);
  if (!added) return std::unexpected(added.error());
  lxw_format* header = book.add_format();
  format_set_bold(header);
  lxw_format* number = book.add_format();
  format_set_num_format(number, "#,##0");
  if (auto ok = write_header_row(*added, columns, header); !ok) return std::unexpected(ok.error());
  return ListSheetWriter(*added, columns, number);
}

XlsxStatus ListSheetWriter::write(const std::vector<Json>& values) {
  for (std::size_t c = 0; c < values.size(); ++c) {
    // `values` must not be longer than columns_, since the index is not checked here. A null
    // format leaves the cell in the writer's default style.
    lxw_format* format = columns_[c].numeric ? number_ : nullptr;
    if (auto ok = write_json_cell(sheet_, next_row_, static_cast<std::uint16_t>(c), values[c], format); !ok)
      return ok;
  }
  // Advances only once the whole row is written, so a row that failed halfway is not counted by
  // rows().
  ++next_row_;
  return {};
}

XlsxStatus ListSheetWriter::write_numbered(std::span<const Json> rows,
                                           const std::function<std::vector<Json>(const Json&, std::int64_t)>& cells) {
  for (const Json& row : rows) {
    // next_row_ is read before write moves it on: after three rows the callback gets 4, and that
    // row lands in 0-based row 4.
    if (auto ok = write(cells(row, static_cast<std::int64_t>(next_row_))); !ok) return ok;
  }
  return {};
}

XlsxStatus write_list_sheet(const ExportWorkbook& book, const char* name, std::span<const ExportColumn> columns,
                            std::size_t count, const std::function<std::vector<Json>(std::size_t)>& cells) {
  auto writer = ListSheetWriter::start(book, name, columns);
  if (!writer) return std::unexpected(writer.error());
  for (std::size_t i = 0; i < count; ++i) {
    if (auto ok = writer->write(cells(i)); !ok) return ok;
  }
  return {};
}

}  // namespace mirel
