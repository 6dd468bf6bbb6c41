#pragma once
// The goods summary an order record carries, so that lists can show an
// order's goods without its lines: metaInfo.metaProducts (up to six entries
// of product text and quantity) and productIds (every product of the lines).
#include <span>

#include "base/json.hpp"

namespace mirel {

// Sums the lines' quantities per product (first-seen order) and writes, for
// each product found in `products` with a total above 0, {quantity, text}:
// the product name, " " and its property values joined by "-" when its
// group has two or more classifies, " (" its unit ")" when it has two or
// more units, in NFKC form; the first six are kept. Sets metaInfo (other
// entries kept; a new object when it is none) and productIds (distinct line
// product ids, whether or not summarised). Reads nothing else, cannot fail.
void build_order_meta_info(Json& order, std::span<const Json> lines, const Json& products);

// Sales history brought in from a workbook (the past-sales import):
// metaInfo.importedFromExcel is exactly true. Such an order raised no event
// when it was written.
bool is_imported_from_excel(const Json& order);

}  // namespace mirel
