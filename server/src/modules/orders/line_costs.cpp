/*
 * Puts costs and summary data on an order and its lines from a map of products keyed by product
 * id. Both entry points change the caller's lines in place. The summary is gathered in a copy of
 * the order's metaInfo and put back at the end, so other keys there survive.
 */
#include "modules/orders/line_costs.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <string>

#include "modules/orders/lines.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/unit_cost.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxMetaProducts = 6;

// Unicode normalisation form C (product texts are shown as typed, composed).
std::string compose_nfc(const std::string& text) {
  // ICU calls do nothing when handed a failed status, so it must start as U_ZERO_ERROR. The
  // normalizer belongs to ICU and must not be deleted. On failure the text is returned as it came.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string out;
  composed.toUTF8String(out);
  return out;
}

// "name", then " props" for a variant of several classifies, then " (unit)"
// for a product sold in several units.
std::string product_display_text(const Json& product) {
  // A product "Áo" with several classifies, values "Đỏ" and "M", and several units, its own being
  // "cái", reads "Áo Đỏ-M (cái)".
  std::string text = read_string_field(product, "productName");
  if (has_several_items(product, "classifies")) text += " " + join_property_values(product);
  if (has_several_items(product, "units")) text += " (" + read_string_field(product, "unit") + ")";
  return text;
}

// Sums by product before listing: two lines of one product with quantities 2 and 3 give one entry
// of 5.
Json meta_product_entries(std::span<const Json> lines, const Json& products) {
  KeyedQuantities sums;
  for (const Json& line : lines)
    add_keyed_quantity(sums, read_string_field(line, "productId"), number_field(line, "quantity"));
  Json entries = Json::array();
  for (const auto& [id, sum] : sums) {
    const Json* product = member_of(products, id);
    // Written as a negation so that a NaN sum is dropped too. Skipping comes before the cap, so a
    // skipped product takes none of the places.
    if (product == nullptr || !product->is_object() || !(sum > 0)) continue;
    if (entries.size() == kMaxMetaProducts) break;
    entries.push_back({{"quantity", make_json_number(sum)}, {"text", compose_nfc(product_display_text(*product))}});
  }
  return entries;
}

// Marks the treatment lines; true when a line sells or uses a treatment.
bool mark_treatment_lines(std::span<Json> lines, const Json& products) {
  bool has_treatment = false;
  for (Json& line : lines) {
    const Json* product = member_of(products, read_string_field(line, "productId"));
    if (product != nullptr && truthy_field(field_or_null(*product, "metaInfo"), "isTreatment")) {
      // operator[] creates the key when it is absent; whatever is not an object is then replaced,
      // since a member cannot be set on it.
      Json& meta = line["metaInfo"];
      if (!meta.is_object()) meta = Json::object();
      meta["isTreatment"] = true;
      has_treatment = true;
    }
    // Tested outside the product check, so a line that uses a treatment counts even when its
    // product is not in the map.
    if (truthy_field(field_or_null(line, "metaInfo"), "useFromTreatment")) has_treatment = true;
  }
  return has_treatment;
}

}  // namespace

void set_line_cost_prices(std::span<Json> lines, const Json& products) {
  static const Json no_cost_info = Json::object();
  for (Json& line : lines) {
    const double cost = truthy_field(field_or_null(line, "metaInfo"), "useFromTreatment")
                            ? 0.0
                            : product_unit_cost(read_string_field(line, "productId"), products, no_cost_info);
    line["priceCost"] = make_json_number(cost);
  }
}

void build_meta_products(Json& order, std::span<Json> lines, const Json& products) {
  // mark_treatment_lines changes the lines' metaInfo, while this copy is the order's own.
  Json meta = clone_object_or_empty(member_of(order, "metaInfo"));
  meta["metaProducts"] = meta_product_entries(lines, products);
  order["productIds"] = collect_line_product_ids(lines);
  if (mark_treatment_lines(lines, products)) meta["hasTreatment"] = true;
  order["metaInfo"] = std::move(meta);
}

}  // namespace mirel
