#include "modules/import_export/return_inventory.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::string return_classify_key(const Json& product) {
  return json_text_numbers_exact(member_of(product, "classifyId"));
}

// One variant of a return's lines, in base units.
struct ReturnedVariant {
  double value = 0;     // quantity x priceCost of its lines
  double quantity = 0;  // base units going out
  double stock = 0;     // base units before, from its first line's product
  double cost = 0;      // the new base cost, set by its last line
  double previous = 0;  // the base cost of its first line's product

  // The base units left in stock, on the decimals of the stock and of the
  // lines, so that returning the rest of a stock leaves exactly none.
  double left() const { return quantity_left(stock, quantity); }
};

}  // namespace

Json compute_return_inventory_data(double net_amount, const Json& lines, const Json& products) {
  std::vector<std::string> order;
  std::unordered_map<std::string, ReturnedVariant> variants;
  double total = 0;
  for (const Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    if (product == nullptr) continue;
    const double ratio = number_field(*product, "ratioToBaseUnit");
    const double value = number_field(line, "quantity") * number_field(line, "priceCost");
    std::string key = return_classify_key(*product);
    auto [at, fresh] = variants.try_emplace(key);
    if (fresh) {
      at->second.stock = quantity_times(number_field(*product, "noInventory"), ratio);
      at->second.previous = number_field(*product, "priceCost") / ratio;
      order.push_back(std::move(key));
    }
    at->second.value += value;
    at->second.quantity = quantity_sum(at->second.quantity, quantity_times(number_field(line, "quantity"), ratio));
    total += value;
  }
  for (const Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    if (product == nullptr) continue;
    ReturnedVariant& v = variants[return_classify_key(*product)];
    const double share = total == 0 ? 0 : v.value / total * net_amount;
    const double base = number_field(*product, "priceCost") / number_field(*product, "ratioToBaseUnit");
    const double left = v.left();
    const double cost = left > 0 ? (v.stock * base - share) / left : base;
    v.cost = cost < 0 ? 0 : cost;
  }
  Json data = Json::object();
  for (const std::string& key : order) {
    const ReturnedVariant& v = variants[key];
    data[key] = {{"priceCost", make_json_number(v.cost)},
                 {"noInventory", make_json_number(v.left())},
                 {"previousPriceCost", make_json_number(v.previous)}};
  }
  return data;
}

Json cancelled_return_inventory_data(const Json& lines, const Json& products) {
  Json data = Json::object();
  for (const Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    const std::string key = return_classify_key(*product);
    const double ratio = number_field(*product, "ratioToBaseUnit");
    const double quantity = number_field(line, "quantity");
    if (Json* entry = data.contains(key) ? &data[key] : nullptr) {
      (*entry)["noInventory"] =
          make_json_number(quantity_sum(quantity_times(ratio, quantity), read_json_f64((*entry)["noInventory"])));
      continue;
    }
    const Json cost = make_json_number(number_field(*product, "priceCost") / ratio);
    data[key] = {{"priceCost", cost},
                 {"noInventory",
                  make_json_number(quantity_times(quantity_sum(quantity, number_field(*product, "noInventory")), ratio))},
                 {"previousPriceCost", cost}};
  }
  return data;
}

}  // namespace mirel
