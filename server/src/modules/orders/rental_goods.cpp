/*
 * Narrows a return's lines to those whose product passes rental_completion_leaves_out, then lets
 * the shared stock builders compute the move, in or out by `undo`. A line whose productId is not
 * in the map is dropped without an error.
 */
#include "modules/orders/rental_goods.hpp"

#include <string>

#include "modules/orders/line_products.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"

namespace mirel {

bool rental_completion_leaves_out(const Json& product) {
  return truthy_field(product, "hasReducedValue") && !truthy_field(product, "recallId");
}

bool moves_rental_goods_only(const Json& return_order) {
  return truthy_field(field_or_null(return_order, "extraInfo"), kRentalReturnMark);
}

Json rental_return_stock_changes(std::span<const Json> lines, const Json& products, bool undo) {
  std::vector<Json> left_out;
  for (const Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    if (product != nullptr && rental_completion_leaves_out(*product)) left_out.push_back(line);
  }
  if (left_out.empty()) return Json::object();
  const Json base = map_base_unit_products_of(products);
  Json changes = undo ? build_return_reversal_stock_changes(Json(left_out), base)
                      : build_stock_in_changes(left_out, base);
  // A classify none of these lines touches moves nothing.
  Json moved = Json::object();
  // The base map comes from every product given, so the builders also write entries for classifies
  // none of the kept lines touch, with a null changeQuantity. Only those are dropped; a quantity
  // of 0 is kept.
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (!field_or_null(it.value(), "changeQuantity").is_null()) moved[it.key()] = std::move(it.value());
  return moved;
}

}  // namespace mirel
