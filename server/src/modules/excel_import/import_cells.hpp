#pragma once
// The cell rules and row messages the product and price-update sheets
// share: the number syntax of import cells, wholesale price levels, rent
// price tables, cell lines, and the one wording of a refused row
// (format_row_error). Pure functions: no state, no database. Public to the
// importers of this module.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel {

inline constexpr std::string_view kImportNumberMessage =
    "Phải nhập số, ví dụ 440000 hoặc 440000.5; không kèm chữ, ký hiệu tiền tệ hoặc dấu phân cách hàng nghìn.";
inline constexpr std::string_view kImportWholeNumberMessage =
    "Phải nhập số nguyên trong phạm vi được hỗ trợ, ví dụ 1 hoặc 200.";
inline constexpr std::string_view kImportLimitMessage = "Mỗi file chỉ được import tối đa 5.000 sản phẩm";

// read_finite_decimal_text of the cell's text; with `whole_only` also
// is_exact_integer_value (text/number_text.hpp). Otherwise
// kImportNumberMessage (kImportWholeNumberMessage for a number that is not
// whole or too large). Numbers the import writes are
// json_number_integers_below_2_53.
std::expected<double, std::string> parse_cell_number(std::string_view text, bool whole_only);

// "440000(5) 400000(10)": one {priceWholesale, quantity} per token
// separated by white space; any layout fault gives the one wholesale
// message. Signs and order are not checked.
std::expected<Json, std::string> parse_wholesale_prices(std::string_view text);

// "1-100000,3-250000": one {days, price} per comma piece (empty pieces
// fail); a layout fault gives the one rent-table message.
std::expected<Json, std::string> parse_rent_price_table(std::string_view text);

// The trimmed text's lines, each trimmed, empty ones dropped.
std::vector<std::string> split_cell_lines(std::string_view text);

// White-space runs collapsed to one space, trimmed; over 120 characters
// cut to 117 and "..." appended.
std::string compact_message_text(std::string_view text);

// The smallest column the map gives `key`, or none.
std::optional<std::uint32_t> find_key_column(const HeaderColumns& map, std::string_view key);

// The failure of one sheet row.
struct ImportRowError {
  struct CellMessage { std::uint32_t column; std::string message; };
  struct CellFormat { std::uint32_t column; std::string key; };
  struct KeyLimit { std::string key; std::string message; };
  struct KeyRule { std::string key; std::string message; };
  struct Plain { std::string message; };
  std::variant<CellMessage, CellFormat, KeyLimit, KeyRule, Plain> kind;
};

// "Lỗi tại dòng {row}{column part}, sheet “{sheet}”.{value part} {message}":
// the column letters and cell, the header found by the error's key, the
// cell's value ("(trống)" when empty), and the message (the layout messages
// of properties and ingredients replace the error's own). A Plain error is
// its message alone.
std::string format_row_error(const HeaderColumns& map, std::uint32_t row, const ImportRowError& error);

// The 5,001st row: Plain kImportLimitMessage.
ImportRowError make_import_limit_error();

// Spreadsheet letters of a column from 1 (1 "A", 27 "AA", 703 "AAA").
std::string column_letters(std::uint32_t column);

}  // namespace mirel
