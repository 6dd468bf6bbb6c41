#pragma once
// The cost change a re-pricing of received goods makes per product classify.
#include "base/json.hpp"

namespace mirel {

// classify id text -> {newPriceCost, changeMoney} for the classifies of the
// products map, in the order base_unit_products_by_classify gives them. D,
// a classify's total, sums over the body lines of its products the new
// netAmount less the stored line's (a body line with no stored line of its
// product makes D NaN). With the base-unit product's priceCost C,
// noInventory Q and ratioToBaseUnit R: newPriceCost (C*Q + D) / (Q*R) and
// changeMoney D when C*Q + D >= 0 and Q > 0, else C / R and 0. Numbers are
// written by make_json_number (NaN and infinities null).
Json compute_price_change_by_classify(const Json& products, const Json& detail, const Json& body_lines);

}  // namespace mirel
