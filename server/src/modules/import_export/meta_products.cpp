/*
 * Builds the short product list and the product ids that a document stores about its own lines.
 * Quantities are first added up per product, then the leading products get a summary text from the
 * products map. The document is changed in place, and its other metaInfo keys stay.
 */
#include "modules/import_export/meta_products.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::string product_summary_text(const Json& product) {
  std::string text = json_text_numbers_exact(field_or_null(product, "productName"));
  // A product named Shirt with property values Red and L and several units, the current one box,
  // reads "Shirt Red-L (box)".
  if (has_several_items(product, "classifies")) {
    std::string values;
    const Json& properties = field_or_null(product, "properties");
    if (properties.is_array()) {
      for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i) values.push_back('-');
        values += json_text_numbers_exact(field_or_null(properties[i], "value"));
      }
    }
    text += " " + values;
  }
  if (has_several_items(product, "units")) text += " (" + json_text_numbers_exact(field_or_null(product, "unit")) + ")";
  return normalize_nfkc(text);
}

}  // namespace

void build_import_meta_products(Json& document, const Json& lines, const Json& products) {
  std::vector<std::string> ids;
  std::unordered_map<std::string, double> quantities;
  if (lines.is_array()) {
    for (const Json& line : lines) {
      const Json& id_value = field_or_null(line, "productId");
      std::string id = id_value.is_string() ? id_value.get<std::string>() : std::string();
      // The map has no order, so ids records first appearance. Lines A 2, B 1, A 3 give A 5 and
      // then B 1.
      auto [at, added] = quantities.try_emplace(id, 0.0);
      if (added) ids.push_back(id);
      at->second += number_field(line, "quantity");
    }
  }
  Json entries = Json::array();
  for (const std::string& id : ids) {
    // The limit counts entries written, so products skipped for their quantity use up no place.
    if (entries.size() == 6) break;
    const double quantity = quantities[id];
    // Also skips a NaN sum, which one unreadable quantity is enough to cause.
    if (!(quantity > 0)) continue;
    entries.push_back(
        {{"quantity", make_json_number(quantity)}, {"text", product_summary_text(field_or_null(products, id))}});
  }
  if (!document.contains("metaInfo") || !document["metaInfo"].is_object()) document["metaInfo"] = Json::object();
  document["metaInfo"]["metaProducts"] = std::move(entries);
  // Holds each distinct id, including those past the limit or without a positive quantity.
  document["productIds"] = Json(ids);
}

}  // namespace mirel
