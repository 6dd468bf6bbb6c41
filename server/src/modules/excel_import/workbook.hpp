#pragma once
// The uploaded workbook as the importers see it: its sheets of typed cells
// and the few cell operations every importer shares (row width, cell text,
// script-style value texts, header matching). Public to the importers of
// other modules (sell orders, products, prices).
//
// Rows and columns are numbered from 1 here, as the workbook shows them
// (row 1, column A = 1), whatever the used rectangle of the sheet.
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "text/xlsx_reader.hpp"

namespace mirel {

using ImportSheet = XlsxSheet;

// The answer to any workbook that cannot be read, whole or in one sheet.
inline constexpr std::string_view kUnreadableWorkbookMessage =
    "Không thể đọc file Excel. Kiểm tra file có đúng định dạng .xlsx và không bị hỏng.";

// The sheets in workbook order (hidden ones included), or
// kUnreadableWorkbookMessage: not an xlsx package, a sheet that does not
// read, or a package that inflates beyond its bounds (text/zip_archive.hpp).
std::expected<std::vector<ImportSheet>, std::string> load_xlsx_sheets(std::string_view bytes);

// The column number of the last cell of row `row` (from 1) that is neither
// empty nor an empty text (a text of spaces counts); 0 for row 0, a row
// without such a cell, or a sheet without cells.
std::uint32_t count_row_cells(const CellGrid& grid, std::uint32_t row);

// The cell at (row, col), both from 1; empty outside the sheet's cells.
const Cell& cell_at(const CellGrid& grid, std::uint32_t row, std::uint32_t col);

// A cell as the importers read it: integers and floats as
// number_text_exact, booleans "true"/"false", date-times as the UTC
// instant text with milliseconds (the serial taken as days since
// 1899-12-30; the empty text outside the years 0..9999), stored ISO texts
// unchanged, errors as Excel writes them ("#N/A"), empty cells "".
std::string format_cell_text(const Cell& cell);

// A header table: (header text, JSON key) pairs naming the columns an
// import sheet may have.
using HeaderKeyTable = std::span<const std::pair<std::string_view, std::string_view>>;

struct HeaderColumns {
  const ImportSheet* sheet = nullptr;
  HeaderKeyTable table;
  std::map<std::uint32_t, std::string> key_by_column;  // column from 1 -> key
};

// Row 1 matched against the table by make_slug (trimmed header texts; a
// later pair wins a shared slug). Only columns 1 to min(number of pairs,
// count_row_cells of row 1) are looked at, so a header in a later column is
// never mapped.
HeaderColumns map_header_columns(HeaderKeyTable table, const ImportSheet& sheet);

}  // namespace mirel
