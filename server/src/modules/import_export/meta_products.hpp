#pragma once
// The product summary an import or export document carries for its lists.
#include "base/json.hpp"

namespace mirel {

// Sets `metaInfo.metaProducts` of the document (a metaInfo that is not an
// object becomes a new one; its other members stay): up to 6 entries
// {quantity, text}, one per distinct line product with a positive summed
// quantity, in order of first appearance, the text being the product's
// name, its variant values joined by "-" when its group has several
// classifies, and " (unit)" when it has several units (NFKC). Sets
// `productIds` to every distinct line productId in that order. Every line's
// productId must be a key of `products`.
void build_import_meta_products(Json& document, const Json& lines, const Json& products);

}  // namespace mirel
