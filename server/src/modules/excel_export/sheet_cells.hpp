#pragma once
// The cell writers every export sheet shares: the header row with its
// widths, typed cells from JSON values, and a column total. Each returns the
// writer's first error (XlsxStatus); map_xlsx_error makes it the reply.
#include <cstdint>
#include <functional>
#include <vector>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "modules/excel_export/workbook.hpp"

namespace mirel {

// One column of an export sheet: the header text of row 0, the width in the
// writer's character units (0 hides the column, which keeps its header),
// and whether its cells are money or quantities (read by the sheet writers,
// not by write_header_row).
struct ExportColumn {
  std::string_view header;
  double width = 0;
  bool numeric = false;
};

// The longest text a cell takes, in Unicode scalar values.
inline constexpr std::size_t kMaxCellChars = 32'767;

// Sets every column's width (or hides it) and writes the headers into row 0.
XlsxStatus write_header_row(lxw_worksheet* sheet, std::span<const ExportColumn> columns, lxw_format* header_format);

// A JSON value as a cell with the format: null a formatted blank, a boolean
// a boolean cell, a number a number cell, a text a text cell of its first
// kMaxCellChars scalar values, a list or object its compact JSON text.
XlsxStatus write_json_cell(lxw_worksheet* sheet, std::uint32_t row, std::uint16_t col, const Json& value,
                           lxw_format* format);

// The total of a column below its data rows (1-based sheet rows 2 to
// `last_row`): the formula SUM over them with `sum` as its cached result, so
// readers that do not recalculate show it; with no data rows (last_row < 2)
// the number 0, never a formula that takes in its own cell.
XlsxStatus write_column_total(lxw_worksheet* sheet, std::uint32_t row, std::uint16_t col, std::uint32_t last_row,
                              double sum, lxw_format* format);

// A sheet of one bold header row and data rows below it, handed over one
// row at a time in order (so it fills row by row, WorkbookRows::RowByRow):
// the n-th row written (from 1) is sheet row n, one value per column,
// numeric columns in the number format "#,##0". `columns` must outlive it.
class ListSheetWriter {
 public:
  // Adds the sheet `name` with its header row; the writer's first error.
  static std::expected<ListSheetWriter, lxw_error> start(const ExportWorkbook& book, const char* name,
                                                         std::span<const ExportColumn> columns);
  // Writes the next row; the writer's first error.
  XlsxStatus write(const std::vector<Json>& values);
  // Writes a row for each of `rows` in order: cells(row, its STT), the STT
  // counting on from the rows written before (1 for the first).
  XlsxStatus write_numbered(std::span<const Json> rows,
                            const std::function<std::vector<Json>(const Json&, std::int64_t)>& cells);
  // The number of data rows written so far.
  std::uint32_t rows() const { return next_row_ - 1; }

 private:
  ListSheetWriter(lxw_worksheet* sheet, std::span<const ExportColumn> columns, lxw_format* number)
      : sheet_(sheet), columns_(columns), number_(number) {}

  lxw_worksheet* sheet_;
  std::span<const ExportColumn> columns_;
  lxw_format* number_;
  std::uint32_t next_row_ = 1;
};

// A sheet `name` of one bold header row and `count` rows below it: row i
// (from 1) holds cells(i - 1), one value per column, numeric columns in the
// number format "#,##0". The writer's first error.
XlsxStatus write_list_sheet(const ExportWorkbook& book, const char* name, std::span<const ExportColumn> columns,
                            std::size_t count, const std::function<std::vector<Json>(std::size_t)>& cells);

// The first `limit` Unicode scalar values of UTF-8 text (the whole text when
// shorter).
std::string_view cut_scalar_values(std::string_view text, std::size_t limit);

}  // namespace mirel
