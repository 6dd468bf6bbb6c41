#pragma once
// The product sheet "Sản phẩm" read into product rows: the 30-column header
// table, the parser of one row (cell rules, then the checks across columns)
// and the reader of the whole sheet (at most 5,000 rows). Touches no
// database.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel {

inline constexpr std::string_view kProductSheetName = "Sản phẩm";

extern const std::array<std::pair<std::string_view, std::string_view>, 30> PRODUCT_IMPORT_HEADERS;

// The outcome of one sheet row: no used cell, no product name, a refused
// row, or the parsed row (an ordered JSON object of 29 default keys, then
// weight, arrayPriceWholesales, metaInfo and text keys as their cells come).
struct RowEmpty {};
struct RowNoName {};
using RowOutcome = std::variant<RowEmpty, RowNoName, ImportRowError, Json>;

// Reads row `row` (from 1) through the header map: columns 2 to 30, stopping
// at an empty column 2; a later column with the same key wins.
RowOutcome parse_product_row(const HeaderColumns& map, std::uint32_t row);

// The rows of the first sheet named exactly "Sản phẩm", in sheet order, or
// the message the upload answers: no such sheet, the format_row_error of the
// first refused row, or the limit message at a 5,001st row. Reading stops at
// the first empty row; rows without a name are left out.
std::expected<std::vector<Json>, std::string> read_product_rows(const std::vector<ImportSheet>& sheets);

}  // namespace mirel
