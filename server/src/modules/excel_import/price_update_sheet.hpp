#pragma once
// The price-update sheet "Cập nhật giá sản phẩm" read into price rows: one
// row per SKU code with the new sale, cost, promotional, wholesale and rent
// prices and the rent table by days. Touches no database.
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel {

inline constexpr std::string_view kPriceUpdateSheetName = "Cập nhật giá sản phẩm";

// The 8 headers and their row keys, in column order.
extern const std::array<std::pair<std::string_view, std::string_view>, 8> PRICE_UPDATE_HEADERS;

// The rows of the first sheet named exactly kPriceUpdateSheetName, in sheet
// order: each an object {rowNumber, skuCode, priceRent (null unless given),
// then the keys of its non-empty cells in column order}. Reading stops at
// the first empty row; a row without an SKU code is left out. Gives the
// message the upload answers: no such sheet, the format_row_error of the
// first refused cell, or the limit message at a 5,001st row.
std::expected<std::vector<Json>, std::string> read_price_update_rows(const std::vector<ImportSheet>& sheets);

}  // namespace mirel
