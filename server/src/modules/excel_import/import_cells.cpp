/*
 * Parses the compound texts of import cells and words the errors of refused rows. The parsers
 * return either a JSON list or a message ready for the user, and stop at the first fault, so a
 * cell is taken whole or not at all. They check the layout before the number, which decides
 * whether the user sees the layout message or the number message. format_row_error then adds the
 * place in the sheet to whichever message applies.
 */
#include "modules/excel_import/import_cells.hpp"

#include <cmath>

#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kWholesaleMessage =
    "Giá sỉ phải có cả giá và số lượng áp dụng. Nhập theo dạng giá(số lượng), ví dụ 440000(5). Nhiều mức giá "
    "cách nhau bằng dấu cách, ví dụ 440000(5) 400000(10); để trống nếu không dùng giá sỉ.";
constexpr std::string_view kRentTableMessage =
    "Nhập giá thuê theo dạng số ngày-giá, ví dụ 1-100000,3-250000,7-500000.";
constexpr std::string_view kPropertiesLayoutMessage =
    "Nhập thuộc tính theo dạng tên=giá trị, ví dụ Màu=Trắng; mỗi thuộc tính một dòng. Để trống nếu không có thuộc "
    "tính.";
constexpr std::string_view kIngredientsLayoutMessage =
    "Nhập sản phẩm thành phần theo dạng mã SKU[số lượng], ví dụ SP0001[2]; mỗi thành phần một dòng.";
// The last resort of format_row_error, for an error with neither a message of its own nor a layout
// message for its key.
constexpr std::string_view kDefaultCellMessage = "Dữ liệu không hợp lệ. Kiểm tra cách nhập trong file mẫu.";

// The pieces are views into `text`, which must outlive them. White space is judged per character
// but the cuts are made in bytes, so each character is encoded again to learn its width; the
// offsets match for valid UTF-8.
std::vector<std::string_view> split_on_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::u32string chars = utf8_to_u32(text);
  std::size_t byte = 0, start = 0;
  bool in_piece = false;
  for (char32_t c : chars) {
    std::size_t width = u32_to_utf8(std::u32string_view(&c, 1)).size();
    if (is_unicode_whitespace(c)) {
      if (in_piece) pieces.push_back(text.substr(start, byte - start));
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      start = byte;
    }
    byte += width;
  }
  if (in_piece) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::expected<double, std::string> parse_cell_number(std::string_view text, bool whole_only) {
  const std::optional<double> value = read_finite_decimal_text(text);
  if (!value) return std::unexpected(std::string(kImportNumberMessage));
  if (whole_only && !is_exact_integer_value(*value)) return std::unexpected(std::string(kImportWholeNumberMessage));
  return *value;
}

std::expected<Json, std::string> parse_wholesale_prices(std::string_view text) {
  const auto layout_fault = std::unexpected(std::string(kWholesaleMessage));
  auto tokens = split_on_whitespace(text);
  // Blank text is a layout fault here, not an empty list.
  if (tokens.empty()) return layout_fault;
  Json items = Json::array();
  for (std::string_view token : tokens) {
    std::size_t open = token.find('(');
    // The price must touch its bracket: "440000 (5)" splits into two tokens and the first has no
    // "(". For "440000(5)" the bracket is at 6 of 9 bytes, so the quantity is the 1 byte from
    // position 7.
    if (open == std::string_view::npos || open + 1 == token.size() || token.back() != ')') return layout_fault;
    std::string_view price_text = token.substr(0, open);
    std::string_view quantity_text = token.substr(open + 1, token.size() - open - 2);
    // Other texts in either place get the wholesale message, which shows the expected form; the
    // parse below can then fail only with the number message.
    if (!is_plain_decimal_text(price_text) || !is_plain_decimal_text(quantity_text)) return layout_fault;
    auto price = parse_cell_number(price_text, false);
    if (!price) return std::unexpected(price.error());
    auto quantity = parse_cell_number(quantity_text, false);
    if (!quantity) return std::unexpected(quantity.error());
    items.push_back(Json{{"priceWholesale", json_number_integers_below_2_53(*price)},
                         {"quantity", json_number_integers_below_2_53(*quantity)}});
  }
  return items;
}

std::expected<Json, std::string> parse_rent_price_table(std::string_view text) {
  const auto layout_fault = std::unexpected(std::string(kRentTableMessage));
  Json items = Json::array();
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // Only the first dash separates, so "1--5" leaves "-5" as the price, which the sign check
    // below refuses.
    std::size_t dash = piece.find('-');
    if (dash == std::string_view::npos) return layout_fault;
    std::string_view days_text = trim_unicode_whitespace(piece.substr(0, dash));
    std::string_view price_text = trim_unicode_whitespace(piece.substr(dash + 1));
    const bool price_ok =
        !price_text.starts_with('+') && !price_text.starts_with('-') && is_plain_decimal_text(price_text);
    if (!is_digits_text(days_text) || !price_ok) return layout_fault;
    // The whole-number check must come before the cast to an integer below. Days made of too many
    // digits pass the layout check and fail here with the whole-number message.
    auto days = parse_cell_number(days_text, true);
    if (!days) return std::unexpected(days.error());
    auto price = parse_cell_number(price_text, false);
    if (!price) return std::unexpected(price.error());
    items.push_back(Json{{"days", static_cast<std::int64_t>(*days)}, {"price", json_number_integers_below_2_53(*price)}});
    // Leaving only after the last piece is parsed means that "1-100000," still yields an empty
    // piece, which has no dash and fails.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<std::string> split_cell_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string_view rest = trim_unicode_whitespace(text);
  while (true) {
    std::size_t feed = rest.find('\n');
    // On the last line `feed` is npos and substr takes all that is left. Trimming each line also
    // removes the carriage return of a Windows line end.
    std::string_view line = trim_unicode_whitespace(rest.substr(0, feed));
    if (!line.empty()) lines.emplace_back(line);
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  return lines;
}

std::string compact_message_text(std::string_view text) {
  std::string joined;
  for (std::string_view piece : split_on_whitespace(text)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  std::u32string chars = utf8_to_u32(joined);
  // Length is counted in characters, not bytes, so the cut never splits a Vietnamese letter; 117
  // characters and three dots make 120 again.
  if (chars.size() <= 120) return joined;
  return u32_to_utf8(std::u32string_view(chars).substr(0, 117)) + "...";
}

std::optional<std::uint32_t> find_key_column(const HeaderColumns& map, std::string_view key) {
  for (const auto& [column, mapped] : map.key_by_column)  // ascending columns
    if (mapped == key) return column;
  return std::nullopt;
}

std::string column_letters(std::uint32_t column) {
  std::string letters;
  // Letters have no zero digit, hence the n - 1 in both places. Column 28 gives 27 % 26 = 1, "B",
  // then n = 27 / 26 = 1, "A", so "AB"; column 0 gives an empty text.
  for (std::uint32_t n = column; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

// Reduces each kind of error to a column, a key and a message, any of which may be missing, then
// builds the sentence from those present.
std::string format_row_error(const HeaderColumns& map, std::uint32_t row, const ImportRowError& error) {
  if (auto* plain = std::get_if<ImportRowError::Plain>(&error.kind)) return plain->message;
  std::optional<std::uint32_t> column;
  std::optional<std::string> key;
  std::string own;
  bool limit = false;
  // Errors tied to a cell know their column, and CellMessage looks up the key from it. Errors tied
  // to a key go the other way through find_key_column, which may find nothing; the column letter
  // and the value are then left out.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ImportRowError::CellMessage>) {
          column = e.column;
          if (auto it = map.key_by_column.find(e.column); it != map.key_by_column.end()) key = it->second;
          own = e.message;
        } else if constexpr (std::is_same_v<E, ImportRowError::CellFormat>) {
          column = e.column;
          key = e.key;
        } else if constexpr (std::is_same_v<E, ImportRowError::KeyLimit>) {
          key = e.key;
          own = e.message;
          limit = true;
          column = find_key_column(map, e.key);
        } else if constexpr (std::is_same_v<E, ImportRowError::KeyRule>) {
          key = e.key;
          own = e.message;
          column = find_key_column(map, e.key);
        }
      },
      error.kind);
  std::string header_part;
  if (key)
    for (const auto& [header, pair_key] : map.table)
      if (pair_key == *key) {
        header_part = " — " + compact_message_text(header);
        break;
      }
  std::string column_part = header_part;
  std::string value_part;
  if (column) {
    std::string letters = column_letters(*column);
    // Column 3, row 7 and header "X" give ", cột C — X (ô C7)".
    column_part = ", cột " + letters + header_part + " (ô " + letters + std::to_string(row) + ")";
    std::string value = map.sheet ? compact_message_text(format_cell_text(cell_at(map.sheet->cells, row, *column)))
                                  : std::string();
    value_part = " Giá trị: “" + (value.empty() ? std::string("(trống)") : value) + "”.";
  }
  std::string_view message = kDefaultCellMessage;
  // The order matters: a layout message hides the error's own text, except that a limit on
  // ingredientIds keeps its own, since the layout may be right there.
  if (key == "properties") message = kPropertiesLayoutMessage;
  else if (key == "ingredientIds" && !limit) message = kIngredientsLayoutMessage;
  else if (!own.empty()) message = own;
  std::string sheet_name = map.sheet ? compact_message_text(map.sheet->name) : std::string();
  return "Lỗi tại dòng " + std::to_string(row) + column_part + ", sheet “" + sheet_name + "”." + value_part + " " +
         std::string(message);
}

// Plain, because the limit concerns the whole file: format_row_error returns it without row or
// column.
ImportRowError make_import_limit_error() { return {ImportRowError::Plain{std::string(kImportLimitMessage)}}; }

}  // namespace mirel
