#include "modules/sell_order/stock_limits.hpp"

#include <span>

#include "modules/orders/stock_limits.hpp"

namespace mirel {

// Sales hold their goods to the same stock rules as rentals: one
// implementation, over the lines as a span.
namespace {

std::span<const Json> line_span(const Json& lines) {
  if (!lines.is_array()) return {};
  return lines.get_ref<const Json::array_t&>();
}

}  // namespace

std::string format_out_of_stock_text(const Json& product, const Json& lines) {
  return format_out_of_stock_text(product, line_span(lines));
}

Json build_inventory_data_entry(const std::string& key, const Json& product, const Json& lines, const Json& extra) {
  return add_inventory_data_entry(product, key, line_span(lines), extra);
}

std::optional<StockShortage> check_stock_limits(const Json& base_products, const Json& changes, const Json& lines) {
  return check_rent_stock_limits(base_products, changes, line_span(lines));
}

}  // namespace mirel
