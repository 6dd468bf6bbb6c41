#include "modules/sell_order/stock_limits.hpp"

#include <cmath>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "modules/rent_order/values.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kInventoryKeys[] = {"groupId",  "productId", "productName",     "properties", "unit",
                                          "unitBase", "units",     "enableInventory", "outOfStock", "ratioToBaseUnit"};

bool sells_product_itself(const Json& product, const Json& lines) {
  const std::string id = read_string_field(product, "productId");
  if (!lines.is_array()) return false;
  for (const Json& line : lines)
    if (read_string_field(line, "productId") == id) return true;
  return false;
}

std::string properties_part(const Json& product) {
  const Json* properties = member_of(product, "properties");
  if (properties == nullptr || !properties->is_array() || properties->empty()) return "";
  std::string joined;
  for (std::size_t i = 0; i < properties->size(); ++i) {
    if (i > 0) joined += "-";
    const Json& entry = (*properties)[i];
    if (entry.is_object()) joined += read_string_field(entry, "value");
  }
  return " [" + joined + "]";
}

// A change that takes goods out: changeQuantity below 0 (a number, or a
// text reading below 0).
bool takes_goods_out(const Json& change) {
  const Json* quantity = member_of(change, "changeQuantity");
  if (quantity == nullptr || !(quantity->is_number() || quantity->is_string())) return false;
  return read_json_f64(*quantity) < 0;
}

}  // namespace

std::string format_out_of_stock_text(const Json& product, const Json& lines) {
  std::string text = sells_product_itself(product, lines) ? "" : " [Thành phần - Nguyên liệu]";
  text += " " + read_string_field(product, "productName") + properties_part(product);
  const Json* units = member_of(product, "units");
  if (units != nullptr && units->is_array() && units->size() > 1)
    text += "( " + read_string_field(product, "unit") + ")";
  return text + " hết hàng";
}

Json build_inventory_data_entry(const std::string& key, const Json& product, const Json& lines, const Json& extra) {
  Json entry = {{"classifies", clone_field_value(product, "classifies")}, {"classifyId", key}};
  for (const char* field : kInventoryKeys) entry[field] = clone_field_value(product, field);
  entry["ms"] = format_out_of_stock_text(product, lines);
  for (auto it = extra.begin(); it != extra.end(); ++it) entry[it.key()] = it.value();
  return entry;
}

std::optional<StockShortage> check_stock_limits(const Json& base_products, const Json& changes, const Json& lines) {
  StockShortage shortage;
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const Json& product = it.value();
    const Json* change = member_of(changes, it.key());
    const bool change_object = change != nullptr && change->is_object();
    const double after = change_object ? read_number_or_nan(member_of(*change, "noInventoryAfter")) : std::nan("");
    Json entry;
    if (is_json_truthy(member_of(product, "enableInventory"))) {
      const double ratio = read_f64_field(product, "ratioToBaseUnit");
      const double floor = read_f64_field(product, "noStoreNotSale") * ratio;
      if (!(after < floor)) continue;
      entry = build_inventory_data_entry(it.key(), product, lines,
                                         Json{{"noInventory", clone_field_value(product, "noInventory")},
                                              {"noStoreNotSale", clone_field_value(product, "noStoreNotSale")},
                                              {"needMoreInventory", make_json_number((floor - after) / ratio)}});
    } else if (change_object && takes_goods_out(*change) && is_json_truthy(member_of(product, "outOfStock"))) {
      entry = build_inventory_data_entry(it.key(), product, lines, Json::object());
    } else {
      continue;
    }
    shortage.message += (shortage.message.empty() ? "" : " | ") + entry["ms"].get<std::string>();
    shortage.inventoryData.push_back(std::move(entry));
  }
  if (shortage.inventoryData.empty()) return std::nullopt;
  return shortage;
}

}  // namespace mirel
