#pragma once
// The out-of-stock check of an order's stock changes against its base-unit
// products, and the texts and inventory entries of a shortage.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "modules/orders/detail.hpp"

namespace mirel {

// " [Thành phần - Nguyên liệu]" first when no line sells the product itself
// (it is an ingredient), then the name, " [" properties joined by "-" "]"
// and "( unit)" when the product has several units, then " hết hàng".
std::string format_out_of_stock_text(const Json& product, const Json& lines);

// The product's inventory fields, the classify key, its text, then `extra`.
Json build_inventory_data_entry(const std::string& key, const Json& product, const Json& lines, const Json& extra);

// A product with stock tracking is short when its stock after falls below
// its floor (noStoreNotSale in base units); one without is short when it is
// marked out of stock and the change takes goods out. None when nothing is
// short.
std::optional<StockShortage> check_stock_limits(const Json& base_products, const Json& changes, const Json& lines);

}  // namespace mirel
