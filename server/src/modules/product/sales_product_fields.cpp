/*
 * Trims a product's image lists in place.
 */
#include "modules/product/sales_product_fields.hpp"

#include "text/json_fields.hpp"

namespace mirel {

void keep_first_images(Json& product) {
  for (const char* key : {"images", "variantImages"}) {
    if (!has_several_items(product, key)) continue;
    Json& list = product[key];
    // begin() + 1 relies on the check above having found several items.
    list.erase(list.begin() + 1, list.end());
  }
}

}  // namespace mirel
