/*
 * Groups the detail rows of a sales sheet into orders. Headers are reduced to bare letters and
 * digits and matched against accepted spellings, so columns may stand in any order. Each row that
 * is not blank becomes one line of the order its key names, and rows of one order need not be
 * adjacent. The first invalid row or exceeded limit ends the reading with a message, and no orders
 * are returned.
 */
#include "modules/excel_import/sale_sheet.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "modules/excel_import/sale_cells.hpp"
#include "text/search_text.hpp"
#include "text/number_text.hpp"

namespace mirel {

namespace {

constexpr std::string_view kSaleSheetName = "Chi tiết đơn hàng";

// In these lists an earlier spelling wins when a sheet has several, and the first one is the name
// shown when a required column is missing.
constexpr std::array<std::string_view, 2> kOrderCodeHeaders{"Mã đơn", "Mã đơn hàng"};
constexpr std::array<std::string_view, 2> kTimeHeaders{"Thời gian", "Ngày tạo"};
constexpr std::array<std::string_view, 1> kProductNameHeaders{"Tên sản phẩm"};
constexpr std::array<std::string_view, 3> kSkuHeaders{"Mã sản phẩm", "SKU", "Mã SKU"};
constexpr std::array<std::string_view, 2> kNoteHeaders{"Ghi chú sản phẩm", "Ghi chú"};
constexpr std::array<std::string_view, 1> kQuantityHeaders{"Số lượng"};
constexpr std::array<std::string_view, 1> kPriceHeaders{"Giá bán"};
constexpr std::array<std::string_view, 2> kCustomerNameHeaders{"Tên khách hàng", "Khách hàng"};
constexpr std::array<std::string_view, 3> kPhoneHeaders{"SĐT khách hàng", "Số điện thoại", "Số ĐT"};

std::string sale_row_message(std::uint32_t row, std::string_view what) {
  return "Dòng " + std::to_string(row) + ": " + std::string(what);
}

bool is_empty_sale_cell(const Cell& cell) {
  return cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty());
}

}  // namespace

// Decomposing splits an accented letter into its base letter and marks, and the filter then keeps
// only a-z and 0-9: "Mã đơn hàng" becomes "madonhang". The letter đ has no decomposition, so it is
// mapped by hand. If the normalizer is unavailable, the text is filtered as it is and accented
// letters drop out whole.
std::string header_key(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(lower_case_full(text));
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  std::string key;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (c == U'đ') key += 'd';
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += static_cast<char>(c);
  }
  return key;
}

// The order of `accepted` decides, not the place in the sheet: with both "Ghi chú" and "Ghi chú
// sản phẩm" present, the latter is used for notes.
std::optional<std::uint32_t> find_header_column(const std::map<std::string, std::uint32_t>& headers,
                                                std::span<const std::string_view> accepted) {
  for (std::string_view text : accepted)
    if (auto it = headers.find(header_key(text)); it != headers.end()) return it->second;
  return std::nullopt;
}

std::expected<std::vector<ImportedSellOrder>, std::string> read_sell_order_rows(const std::vector<ImportSheet>& sheets) {
  if (sheets.empty()) return std::unexpected("Không tìm thấy sheet Chi tiết đơn hàng");
  auto named = std::ranges::find_if(sheets, [](const ImportSheet& s) { return s.name == kSaleSheetName; });
  // A workbook without the named sheet is read from its first sheet; whether that fits is decided
  // by the required columns below.
  const CellGrid& grid = (named != sheets.end() ? *named : sheets.front()).cells;

  std::map<std::string, std::uint32_t> headers;
  for (std::uint32_t c = 1, width = count_row_cells(grid, 1); c <= width; ++c) {
    const Cell& cell = cell_at(grid, 1, c);
    if (is_empty_sale_cell(cell)) continue;
    // Headers that reduce to the same key share one entry, and the rightmost column wins.
    if (std::string key = header_key(read_cell_text(cell)); !key.empty()) headers[key] = c;
  }
  const auto order_code = find_header_column(headers, kOrderCodeHeaders);
  const auto time = find_header_column(headers, kTimeHeaders);
  const auto product_name = find_header_column(headers, kProductNameHeaders);
  const auto sku = find_header_column(headers, kSkuHeaders);
  const auto note = find_header_column(headers, kNoteHeaders);
  const auto quantity = find_header_column(headers, kQuantityHeaders);
  const auto price = find_header_column(headers, kPriceHeaders);
  const auto customer_name = find_header_column(headers, kCustomerNameHeaders);
  const auto phone = find_header_column(headers, kPhoneHeaders);
  std::string missing;
  // The order code, product name, note and customer name may be missing. All absent required
  // columns are gathered into one message.
  for (auto [column, name] : {std::pair{time, kTimeHeaders[0]}, std::pair{sku, kSkuHeaders[0]},
                              std::pair{quantity, kQuantityHeaders[0]}, std::pair{price, kPriceHeaders[0]},
                              std::pair{phone, kPhoneHeaders[0]}})
    if (!column) missing += (missing.empty() ? "" : ", ") + std::string(name);
  if (!missing.empty()) return std::unexpected("Thiếu cột trong file import đơn hàng: " + missing);

  // Stands in for the cell of a missing column. It is static because the lambda below returns a
  // reference to it.
  static const Cell kNoCell;
  std::vector<ImportedSellOrder> orders;
  std::unordered_map<std::string, std::size_t> positions;
  std::size_t line_count = 0;
  std::optional<std::string> previous_key;
  const std::uint32_t last_row = grid.empty() ? 0 : grid.last_row() + 1;
  for (std::uint32_t r = 2; r <= last_row; ++r) {
    auto cell = [&](const std::optional<std::uint32_t>& column) -> const Cell& {
      return column ? cell_at(grid, r, *column) : kNoCell;
    };
    const std::string code = read_cell_text(cell(order_code));
    const Cell& time_cell = cell(time);
    const std::string sku_text = read_cell_text(cell(sku));
    const std::string note_text = read_cell_text(cell(note));
    const auto quantity_value = read_cell_number(cell(quantity));
    const auto price_value = read_cell_number(cell(price));
    std::string name = read_cell_text(cell(customer_name));
    std::vector<std::string> phones = split_phone_numbers(read_cell_text(cell(phone)));
    // A blank row is skipped without ending the reading, counting as a line or changing
    // previous_key. The product name is read only for this test.
    if (code.empty() && is_empty_sale_cell(time_cell) && read_cell_text(cell(product_name)).empty() && sku_text.empty() &&
        note_text.empty() && !quantity_value && !price_value && name.empty() && phones.empty())
      continue;
    // A row without a code continues the order above it: codes A1, empty, A2, empty put rows 2 and
    // 3 in A1 and rows 4 and 5 in A2. If the first row has no code, it opens "__row_2" and the
    // codeless rows after it join that. Without a code column, every row is an order of its own.
    std::string key = !code.empty()                        ? code
                      : (!order_code || !previous_key) ? "__row_" + std::to_string(r)
                                                           : *previous_key;
    if (++line_count > kMaxImportedSellLines)
      return std::unexpected("Mỗi file chỉ được import tối đa 5.000 dòng chi tiết đơn hàng");
    if (sku_text.empty()) return std::unexpected(sale_row_message(r, "thiếu Mã sản phẩm"));
    // A quantity must be above 0, while a price of 0 is accepted.
    if (!quantity_value || !(*quantity_value > 0)) return std::unexpected(sale_row_message(r, "Số lượng không hợp lệ"));
    if (!price_value || *price_value < 0) return std::unexpected(sale_row_message(r, "Giá bán không hợp lệ"));
    ImportedSellLine line{sku_text, note_text.empty() ? std::nullopt : std::optional(note_text), *price_value,
                          *quantity_value};
    // The first name and the first readable time stay; later rows only fill what is still missing,
    // and add phones not yet listed.
    if (auto known = positions.find(key); known != positions.end()) {
      ImportedSellOrder& order = orders[known->second];
      if (!order.customerName && !name.empty()) order.customerName = std::move(name);
      if (!order.time) order.time = read_cell_time(time_cell);
      for (std::string& p : phones)
        if (std::ranges::find(order.phones, p) == order.phones.end()) order.phones.push_back(std::move(p));
      order.lines.push_back(std::move(line));
    } else {
      if (orders.size() >= kMaxImportedSellOrders)
        return std::unexpected("Mỗi file chỉ được import tối đa 1.000 đơn hàng");
      // Stores an index, not a pointer, because `orders` may move its elements as it grows. size()
      // is taken before the push and so is the new order's place.
      positions.emplace(key, orders.size());
      ImportedSellOrder order{.phones = {}, .lines = {std::move(line)},
                              .customerName = name.empty() ? std::nullopt : std::optional(std::move(name)),
                              .time = read_cell_time(time_cell)};
      for (std::string& p : phones)
        if (std::ranges::find(order.phones, p) == order.phones.end()) order.phones.push_back(std::move(p));
      orders.push_back(std::move(order));
    }
    // Moved last, after the lookups that still need `key`.
    previous_key = std::move(key);
  }
  return orders;
}

}  // namespace mirel
