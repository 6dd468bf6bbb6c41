#pragma once
// The amount checks of an import or export document's lines and total.
// Numbers are read by read_json_f64; nothing touches the database. Each
// check stops at the first broken rule and gives its code alone (the error
// table holds the message).
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// "PRODUCT_NOT_ACTIVE_INVENTORY" for the first line whose product (taken
// from the map, which must hold every line's product) does not keep stock,
// unless `allow_untracked`.
Status check_lines_inventory_enabled(const Json& lines, const Json& products, bool allow_untracked);

// Lines in order: a productId seen before "DOUBLE_PRODUCT"; a quantity not
// above 0 "ZERO_QUANTITY"; a productAmount other than priceCost x quantity
// (exactly, in doubles) "NOT_MATCH_AMOUNT"; then the lines' productAmount
// sum must equal `product_amount` exactly. No lines: "ZERO_PRODUCT" when
// `product_amount` is 0, else "NOT_MATCH_AMOUNT".
Status check_line_amounts(double product_amount, const Json& lines);

// Each line's netAmount must be its share of `net_amount` in proportion to
// priceCost x quantity (an even split when those add up to 0), and the lines'
// netAmount must add up to `net_amount`; values compared after rounding half
// up at five decimals. Mismatch "NOT_MATCH_AMOUNT"; no lines: "ZERO_PRODUCT"
// when the rounded `net_amount` is 0, else "NOT_MATCH_AMOUNT".
Status check_line_net_amount_split(double net_amount, const Json& lines);

// productAmount less the discount ("$" a fixed discountValue, another
// truthy discountType a percentage of productAmount, a falsy one none) plus
// fee must equal netAmount; both sides are rounded half up to whole units
// when `currency` is the text "VND", compared exactly otherwise.
// "NOT_MATCH_AMOUNT" when they differ or either is not a number.
Status check_import_net_amount(const Json& body, const Json& currency);

}  // namespace mirel
