#include "modules/import_export/price_change_by_classify.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::string product_id_text(const Json& row) {
  const Json& id = field_or_null(row, "productId");
  return id.is_string() ? id.get<std::string>() : std::string();
}

}  // namespace

Json compute_price_change_by_classify(const Json& products, const Json& detail, const Json& body_lines) {
  std::unordered_map<std::string, const Json*> stored;
  const Json& stored_lines = field_or_null(detail, "ImportLines");
  if (stored_lines.is_array()) {
    for (const Json& line : stored_lines) stored[product_id_text(line)] = &line;
  }
  std::unordered_map<std::string, double> totals;
  for (const Json& line : body_lines) {
    const std::string id = product_id_text(line);
    const Json* product = member_of(products, id);
    if (!product) continue;
    auto old_line = stored.find(id);
    const double old_net = old_line == stored.end() ? std::numeric_limits<double>::quiet_NaN()
                                                    : read_json_f64(field_or_null(*old_line->second, "netAmount"));
    totals[json_text_numbers_exact(field_or_null(*product, "classifyId"))] +=
        read_json_f64(field_or_null(line, "netAmount")) - old_net;
  }
  Json out = Json::object();
  const Json bases = base_unit_products_by_classify(products);
  for (const auto& [classify, base] : bases.items()) {
    const double cost = read_json_f64(field_or_null(base, "priceCost"));
    const double stock = read_json_f64(field_or_null(base, "noInventory"));
    const double ratio = read_json_f64(field_or_null(base, "ratioToBaseUnit"));
    const double change = totals[classify];
    const double value = cost * stock + change;
    const bool applies = value >= 0 && stock > 0;
    out[classify] = {{"newPriceCost", make_json_number(applies ? value / (stock * ratio) : cost / ratio)},
                     {"changeMoney", make_json_number(applies ? change : 0)}};
  }
  return out;
}

}  // namespace mirel
