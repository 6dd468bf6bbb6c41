/*
 * Copies catalogue data into order lines and compares the ingredient maps stored on old lines with
 * those of new ones. Filling works line by line on the caller's objects and stops at the first
 * refusal. The comparison first reduces each side's lines to one map per made or combo product,
 * then walks the stored side and looks up its partner by product id. The new lines must already
 * carry their ingredientsMap when they are compared, since the check reads it from the lines and
 * does not build it.
 */
#include "modules/sell_order/line_ingredients.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "modules/orders/line_products.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::int64_t product_type(const Json& product) { return integer_field(product, "type"); }

// Returns a reference, so the fallback has to be static: a local empty object would be gone when
// the caller reads it. Otherwise the result lives only as long as the argument.
const Json& object_or_empty(const Json* value) {
  static const Json empty = Json::object();
  return value != nullptr && value->is_object() ? *value : empty;
}

// Classify, ratio, productType, then the ingredient map that rentals build
// the same way (one implementation in the rent-order helpers).
Status attach_one(Json& line, const Json& products) {
  const Json* product = get_object_field(products, read_string_field(line, "productId"));
  if (product == nullptr) return fail_code("NOT_EXIST_PRODUCT");
  line["classifyId"] = clone_field_value(*product, "classifyId");
  line["ratioToBaseUnit"] = clone_field_value(*product, "ratioToBaseUnit");
  // A product without a type leaves the line's productType as it was, rather than writing a number
  // made from nothing.
  const Json* stored_type = member_of(*product, "type");
  if (stored_type != nullptr && !stored_type->is_null()) {
    const std::int64_t type = product_type(*product);
    // Only type 1 is turned into 5: type 1 with a containId gives 5, type 1 without one stays 1,
    // and type 2 stays 2 even with a containId.
    line["productType"] = type == 1 && truthy_field(*product, "containId") ? 5 : type;
  }
  // The shared helper takes a span, so the single line is passed as a span of length one and is
  // changed in place.
  return fill_lines_from_products(std::span<Json>(&line, 1), products);
}

using ProductMaps = std::vector<std::pair<std::string, Json>>;

// The ingredient map of each made or combo product of the lines; a product
// named again takes the later line's map and place.
ProductMaps maps_of_made_products(std::span<const Json> lines, const Json& products) {
  ProductMaps maps;
  for (const Json& line : lines) {
    const std::string id = read_string_field(line, "productId");
    const Json* product = get_object_field(products, id);
    if (product == nullptr) continue;
    const std::int64_t type = product_type(*product);
    if (type != 2 && type != 4) continue;
    // Erasing before appending makes the later line win: lines A, B, A leave B first, then A with
    // the third line's map.
    std::erase_if(maps, [&](const auto& entry) { return entry.first == id; });
    maps.emplace_back(id, object_or_empty(member_of(line, "ingredientsMap")));
  }
  return maps;
}

}  // namespace

Json build_ingredient_entry(const Json& product, const Json* quantity, std::int64_t type) {
  return make_ingredient_entry(product, clone_or_null(quantity), type);
}

Status attach_product_info_to_lines(std::span<Json> lines, const Json& products) {
  for (Json& line : lines) {
    if (auto ok = attach_one(line, products); !ok) return ok;
  }
  return {};
}

bool ingredients_differ(const Json& a_value, const Json& b_value) {
  const Json& a = object_or_empty(&a_value);
  const Json& b = object_or_empty(&b_value);
  // Equal sizes are what make the one-way walk below enough: if every key of one map is found in
  // the other and the counts match, no extra key can be left over.
  if (a.size() != b.size()) return true;
  for (auto it = a.begin(); it != a.end(); ++it) {
    const Json* other = truthy_member_of(b, it.key());
    if (other == nullptr) return true;
    if (!compare_loose_values(member_of(it.value(), "quantity"), member_of(*other, "quantity"))) return true;
    const Json* nested_a = truthy_member_of(it.value(), "ingredients");
    const Json* nested_b = truthy_member_of(*other, "ingredients");
    // Two parts without nested ingredients match on quantity alone; nesting on one side only is a
    // difference. Nesting on both sides is compared by the same rules at the next depth.
    if (nested_a == nullptr && nested_b == nullptr) continue;
    if (nested_a == nullptr || nested_b == nullptr) return true;
    if (ingredients_differ(*nested_a, *nested_b)) return true;
  }
  return false;
}

Status ensure_line_ingredients_unchanged(std::span<const Json> stored_lines, const Json& stored_products,
                                         std::span<const Json> new_lines, const Json& new_products) {
  const ProductMaps stored = maps_of_made_products(stored_lines, stored_products);
  const ProductMaps fresh = maps_of_made_products(new_lines, new_products);
  for (const auto& [id, map] : stored) {
    auto other = std::find_if(fresh.begin(), fresh.end(), [&](const auto& entry) { return entry.first == id; });
    // A product that was dropped from the order, or is no longer type 2 or 4 in the new products,
    // has no partner here and is passed over. The first difference ends the check, so the message
    // names one product even when several changed.
    if (other == fresh.end() || !ingredients_differ(map, other->second)) continue;
    const Json* product = member_of(stored_products, id);
    const std::string name = product != nullptr ? read_string_field(*product, "productName") : "";
    return fail(make_invalid_data_error("Thành phần của sản phẩm " + name +
                                        " bạn đang cập nhật đã thay đổi so với lúc tạo đơn nên không thể cập "
                                        "nhật được. Bạn có thể hủy đơn và tạo đơn mới!"));
  }
  return {};
}

}  // namespace mirel
