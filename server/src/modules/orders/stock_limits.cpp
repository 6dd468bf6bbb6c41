/*
 * Judges stock moves that were computed beforehand; it changes no stock. check_stock_limits pairs
 * each base product with the change under the same map key and picks one of two rules by
 * enableInventory. A product that breaks its rule becomes an entry through
 * add_inventory_data_entry, and the text stored there as `ms` is reused for the joined message, so
 * entry and message cannot differ.
 */
#include "modules/orders/stock_limits.hpp"

#include <array>
#include <cmath>

#include "modules/orders/line_products.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Fields copied straight from the product. classifies and classifyId are not listed because
// add_inventory_data_entry sets them itself, the latter from the map key.
constexpr std::array<std::string_view, 10> kInventoryKeys = {
    "groupId",  "productId", "productName",     "properties", "unit",
    "unitBase", "units",     "enableInventory", "outOfStock", "ratioToBaseUnit"};

bool named_on_a_line(const Json& product, std::span<const Json> lines) {
  const std::string id = read_string_field(product, "productId");
  for (const Json& line : lines)
    if (line.is_object() && read_string_field(line, "productId") == id) return true;
  return false;
}

std::string properties_part(const Json& product) {
  return has_array_items(member_of(product, "properties")) ? " [" + join_property_values(product) + "]" : "";
}

// changeQuantity below 0: a number, or a text that reads as one once
// trimmed; anything else (missing, null, unreadable) does not count.
bool takes_goods_out(const Json& change) {
  const Json* quantity = member_of(change, "changeQuantity");
  if (quantity == nullptr) return false;
  if (quantity->is_number()) return quantity->get<double>() < 0;
  if (!quantity->is_string()) return false;
  auto value = parse_decimal_number(trim_unicode_whitespace(quantity->get_ref<const std::string&>()));
  return value && *value < 0;
}

// The entry of a product short of its floor, or none.
std::optional<Json> floor_shortage(const Json& product, std::string_view key, double after,
                                   std::span<const Json> lines) {
  // The floor is kept in the product's unit and compared in base units. With noStoreNotSale 2 and
  // ratio 12 the floor is 24; ending at 18 is short by 6, reported as 6 / 12 = 0.5.
  const double ratio = number_field(product, "ratioToBaseUnit");
  const double floor = number_field(product, "noStoreNotSale") * ratio;
  // Ending exactly on the floor passes. So does NaN, which is how a product without a readable
  // stock figure gets through.
  if (!(after < floor)) return std::nullopt;
  return add_inventory_data_entry(product, key, lines,
                                  Json{{"noInventory", clone_field_value(product, "noInventory")},
                                       {"noStoreNotSale", clone_field_value(product, "noStoreNotSale")},
                                       {"needMoreInventory", make_json_number((floor - after) / ratio)}});
}

}  // namespace

std::string format_out_of_stock_text(const Json& product, std::span<const Json> lines) {
  std::string text = named_on_a_line(product, lines) ? "" : " [Thành phần - Nguyên liệu]";
  text += " " + read_string_field(product, "productName") + properties_part(product);
  const Json* units = member_of(product, "units");
  // The unit is named only when the product has several, where the name alone would not tell which
  // one ran out.
  if (units != nullptr && units->is_array() && units->size() > 1)
    text += "( " + read_string_field(product, "unit") + ")";
  return text + " hết hàng";
}

Json add_inventory_data_entry(const Json& product, std::string_view classify_key, std::span<const Json> lines,
                              const Json& figures) {
  Json entry = {{"classifies", clone_field_value(product, "classifies")}, {"classifyId", classify_key}};
  for (std::string_view field : kInventoryKeys) entry[std::string(field)] = clone_field_value(product, field);
  entry["ms"] = format_out_of_stock_text(product, lines);
  // Applied last, so a figure with the same name as a field above replaces it.
  if (figures.is_object())
    for (auto it = figures.begin(); it != figures.end(); ++it) entry[it.key()] = it.value();
  return entry;
}

std::optional<StockShortage> check_stock_limits(const Json& base_products, const Json& changes,
                                                     std::span<const Json> lines) {
  StockShortage shortage;
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const Json& product = it.value();
    const Json* change = get_object_field(changes, it.key());
    std::optional<Json> entry;
    if (truthy_field(product, "enableInventory")) {
      // The resulting stock alone decides here, whichever way the goods move; the outOfStock rule
      // below looks only at goods going out.
      const double after =
          change != nullptr ? number_field_or_nan(*change, "noInventoryAfter") : std::nan("");
      entry = floor_shortage(product, it.key(), after, lines);
    } else if (change != nullptr && takes_goods_out(*change) && truthy_field(product, "outOfStock")) {
      entry = add_inventory_data_entry(product, it.key(), lines, Json::object());
    }
    if (!entry) continue;
    // The text has to be read before the entry is moved into the list on the next line. Checking
    // goes on after a shortage, so one refusal covers all products concerned.
    shortage.message += (shortage.message.empty() ? "" : " | ") + (*entry)["ms"].get<std::string>();
    shortage.inventoryData.push_back(std::move(*entry));
  }
  if (shortage.inventoryData.empty()) return std::nullopt;
  return shortage;
}

// Stops at the first line that qualifies. The recall test reads the Product object on the line, so
// a line without one cannot qualify by recallId, and any non-null recallId is enough.
bool has_recall_or_reduced_value_lines(std::span<const Json> lines) {
  for (const Json& line : lines) {
    const Json* product = get_object_field(line, "Product");
    const Json* recall = product != nullptr ? member_of(*product, "recallId") : nullptr;
    if ((recall != nullptr && !recall->is_null()) || line_product_flag(line, "hasReducedValue")) return true;
  }
  return false;
}

}  // namespace mirel
