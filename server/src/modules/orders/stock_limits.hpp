#pragma once
// The stock rules held against the goods an order hands out: a product that
// keeps stock may not end below its floor (noStoreNotSale, in its own unit);
// one that keeps no stock may not leave while marked out of stock. A refusal
// names every product concerned, in base-unit map order.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "modules/orders/detail.hpp"

namespace mirel {

// The shortage text of a product: " [Thành phần - Nguyên liệu]" when no line
// names it (it only goes out as a component), then " " and its name, then
// " [" its property values joined by "-" "]" when it has properties, "( "
// its unit ")" when it has several units, and " hết hàng".
std::string format_out_of_stock_text(const Json& product, std::span<const Json> lines);

// The product's inventory fields (classifies, the base-unit map key as
// classifyId, groupId ... ratioToBaseUnit, null where it lacks one), its
// shortage text as `ms`, then the members of `figures` in their order.
Json add_inventory_data_entry(const Json& product, std::string_view classify_key, std::span<const Json> lines,
                              const Json& figures);

// None when every base-unit product keeps its rule; else the shortage with
// the texts joined by " | " and one entry per product (a floor shortage
// adds noInventory, noStoreNotSale and needMoreInventory in the product's
// unit). A product with no stock change, or none that can be read, passes.
std::optional<StockShortage> check_stock_limits(const Json& base_products, const Json& changes,
                                                     std::span<const Json> lines);

// True when some line's Product names a recall product (recallId not null)
// or is marked hasReducedValue: such an order needs the completion with
// recall.
bool has_recall_or_reduced_value_lines(std::span<const Json> lines);

}  // namespace mirel
