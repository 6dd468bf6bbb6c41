/*
 * Reads the price update sheet into JSON rows, one for each sheet row that has an SKU code.
 * read_price_update_rows finds the sheet, maps its header texts to keys and passes each filled
 * cell to apply_price_cell, which parses it by key. A key left out of a row means that the stored
 * value stays, so the blank-cell rules here decide what the later merge overwrites. The first
 * refused cell refuses the whole file.
 */
#include "modules/excel_import/price_update_sheet.hpp"

#include "modules/excel_import/import_cells.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "text/number_text.hpp"

namespace mirel {

const std::array<std::pair<std::string_view, std::string_view>, 8> PRICE_UPDATE_HEADERS = {{
    {"STT", "stt"},
    {"Mã SKU", "skuCode"},
    {"Giá bán", "price"},
    {"Giá vốn", "priceCost"},
    {"Giá \nkhuyến mãi", "pricePromotion"},
    {"Giá sỉ", "arrayPriceWholesales"},
    {"Giá thuê", "priceRent"},
    {"Giá thuê theo ngày", "priceTables"},
}};

namespace {

constexpr std::string_view kNegativeWholesale = "Giá sỉ không được âm";

// A level without a numeric priceWholesale is passed over, not treated as negative.
bool has_negative_wholesale(const Json& levels) {
  for (const Json& level : levels) {
    const Json* price = member_of(level, "priceWholesale");
    if (price != nullptr && price->is_number() && price->get<double>() < 0) return true;
  }
  return false;
}

// Applies the cell rule of `key` to the cell text; the rule's message when
// the cell is refused.
std::optional<std::string> apply_price_cell(Json& row, const std::string& key, const std::string& text) {
  const bool blank = trim_unicode_whitespace(text).empty();
  if (key == "price" || key == "priceCost" || key == "priceRent" || key == "pricePromotion") {
    // Leaving the key out keeps the stored promotion; a null here would end it in merge_price_row.
    if (key == "pricePromotion" && blank) return std::nullopt;
    auto number = parse_cell_number(text, false);
    if (!number) return number.error();
    row[key] = json_number_integers_below_2_53(*number);
  } else if (key == "arrayPriceWholesales") {
    if (blank) return std::nullopt;
    auto levels = parse_wholesale_prices(text);
    if (!levels) return levels.error();
    if (has_negative_wholesale(*levels)) return std::string(kNegativeWholesale);
    row[key] = std::move(*levels);
  } else if (key == "priceTables") {
    auto table = parse_rent_price_table(text);
    if (!table) return table.error();
    // No table means no metaInfo from this cell, so the stored rent tables remain.
    if (table->empty()) return std::nullopt;
    Json meta = row.contains("metaInfo") && row["metaInfo"].is_object() ? row["metaInfo"] : Json::object();
    meta["priceRentTables"] = std::move(*table);
    meta["typeCountRentDays"] = "offset";
    row["metaInfo"] = std::move(meta);
  } else {
    // The text is kept as it stands, without trimming, and is later matched to the products' SKU
    // codes in that form.
    row[key] = text;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<Json>, std::string> read_price_update_rows(const std::vector<ImportSheet>& sheets) {
  const ImportSheet* sheet = nullptr;
  for (const ImportSheet& s : sheets)
    if (s.name == kPriceUpdateSheetName) {
      sheet = &s;
      break;
    }
  if (!sheet) {
    return std::unexpected(
        std::string("Vui lòng kiểm tra lại file. Hiện tại không có sheet Cập nhật giá sản phẩm trong file"));
  }
  HeaderColumns map = map_header_columns(PRICE_UPDATE_HEADERS, *sheet);
  // Rows are counted from 1 here, with the header in row 1: a last_row() of 4 gives data rows 2 to
  // 5.
  const std::uint32_t last = sheet->cells.empty() ? 0 : sheet->cells.last_row() + 1;
  std::vector<Json> rows;
  for (std::uint32_t r = 2; r <= last; ++r) {
    // The first row without cells ends the reading, and rows below a gap are ignored.
    if (count_row_cells(sheet->cells, r) == 0) break;
    // The empty skuCode lets the check after the cells drop a row that got no code, and the null
    // priceRent keeps the stored rent.
    Json row = {{"rowNumber", r}, {"skuCode", ""}, {"priceRent", nullptr}};
    for (std::uint32_t c = 2; c <= PRICE_UPDATE_HEADERS.size(); ++c) {
      const std::string text = format_cell_text(cell_at(sheet->cells, r, c));
      if (text.empty()) {
        // An empty second column ends the row at once, so its other cells are neither parsed nor
        // able to refuse the file.
        if (c == 2) break;
        continue;
      }
      auto key = map.key_by_column.find(c);
      if (key == map.key_by_column.end()) continue;
      if (auto refused = apply_price_cell(row, key->second, text)) {
        return std::unexpected(
            format_row_error(map, r, ImportRowError{ImportRowError::CellMessage{c, std::move(*refused)}}));
      }
    }
    if (!truthy_field(row, "skuCode")) continue;
    // Checked before the push: 5000 rows with a code are accepted and the next one is refused.
    // Rows skipped for lack of a code don't count.
    if (rows.size() == 5000) return std::unexpected(format_row_error(map, r, make_import_limit_error()));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace mirel
