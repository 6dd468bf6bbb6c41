/*
 * Builds the goods summary stored on an order and reads back its import mark.
 * build_order_meta_info first totals the quantities by product, then turns the totals into summary
 * texts, and writes the results into the given order in place.
 */
#include "modules/orders/meta_info.hpp"

#include <string>

#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/lines.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxSummaryEntries = 6;

std::string product_text(const Json& product) {
  std::string text = read_string_field(product, "productName");
  if (has_several_items(product, "classifies")) text += " " + join_property_values(product);
  if (has_several_items(product, "units")) text += " (" + read_string_field(product, "unit") + ")";
  return normalize_nfkc(text);
}

}  // namespace

void build_order_meta_info(Json& order, std::span<const Json> lines, const Json& products) {
  Json meta = clone_object_or_empty(member_of(order, "metaInfo"));
  KeyedQuantities totals;
  for (const Json& line : lines)
    add_keyed_quantity(totals, read_string_field(line, "productId"), number_field(line, "quantity"));
  Json summary = Json::array();
  for (const auto& [id, total] : totals) {
    if (summary.size() == kMaxSummaryEntries) break;
    const Json* product = get_object_field(products, id);
    // A skipped product uses up no place: with eight products of which two have no match, the
    // other six can all appear. The negated comparison also drops a NaN total.
    if (product == nullptr || !(total > 0)) continue;
    summary.push_back(Json{{"quantity", make_json_number(total)}, {"text", product_text(*product)}});
  }
  meta["metaProducts"] = std::move(summary);
  order["metaInfo"] = std::move(meta);
  Json ids = Json::array();
  for (std::string& id : collect_line_product_ids(lines)) ids.push_back(std::move(id));
  order["productIds"] = std::move(ids);
}

bool is_imported_from_excel(const Json& order) {
  const Json* meta = member_of(order, "metaInfo");
  const Json* imported = meta != nullptr ? member_of(*meta, "importedFromExcel") : nullptr;
  // The value must be a JSON boolean, so the text "true" or the number 1 does not count as
  // imported.
  return imported != nullptr && imported->is_boolean() && imported->get<bool>();
}

}  // namespace mirel
