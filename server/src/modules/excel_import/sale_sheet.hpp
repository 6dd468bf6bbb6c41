#pragma once
// The past-sales sheet read into orders: one row per order line, rows
// grouped into orders by their order code (a row without a code continues
// the order above it), with the limits of one file.
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/excel_import/workbook.hpp"

namespace mirel {

struct ImportedSellLine {
  std::string sku;
  std::optional<std::string> note;
  double price = 0;
  double quantity = 0;
};

struct ImportedSellOrder {
  std::vector<std::string> phones;  // normalised, first occurrence first
  std::vector<ImportedSellLine> lines;
  std::optional<std::string> customerName;
  std::optional<std::string> time;  // as read_cell_time gives it
};

inline constexpr std::size_t kMaxImportedSellOrders = 1000;
inline constexpr std::size_t kMaxImportedSellLines = 5000;

// A header's comparison key: lower case, decomposed, marks U+0300..U+036F
// and everything but a-z and 0-9 dropped, "đ" read as "d" ("SĐT khách
// hàng" and "SDT_KHACH_HANG" share "sdtkhachhang").
std::string header_key(std::string_view text);

// The column (from 1) of the first accepted text whose key is in the map.
std::optional<std::uint32_t> find_header_column(const std::map<std::string, std::uint32_t>& headers,
                                                std::span<const std::string_view> accepted);

// The orders of the sheet "Chi tiết đơn hàng" (else the first sheet), in
// the order of each order's first row, or the message of the first fault:
// no sheet, missing columns, a bad row (named by its sheet row number), more
// than 5,000 lines or 1,000 orders.
std::expected<std::vector<ImportedSellOrder>, std::string> read_sell_order_rows(const std::vector<ImportSheet>& sheets);

}  // namespace mirel
