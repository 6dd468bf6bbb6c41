/*
 * Works out, per classify, the new cost after received goods are re-priced. It first sums the
 * change in netAmount between the body lines and the stored lines, then spreads that sum over the
 * stock of the classify's base-unit product.
 */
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

Json compute_price_change_by_classify(const Json& products, const Json& detail, const Json& body_lines) {
  // The pointers lead into `detail`, which is not changed while they are in use. If two stored
  // lines share a productId, the later one is kept.
  std::unordered_map<std::string, const Json*> stored;
  const Json& stored_lines = field_or_null(detail, "ImportLines");
  if (stored_lines.is_array()) {
    for (const Json& line : stored_lines) stored[text_member(line, "productId")] = &line;
  }
  std::unordered_map<std::string, double> totals;
  for (const Json& line : body_lines) {
    const std::string id = text_member(line, "productId");
    const Json* product = member_of(products, id);
    if (!product) continue;
    auto old_line = stored.find(id);
    // NaN spreads through the classify's total and makes `value >= 0` false below, so the whole
    // classify falls back to its present cost with a change of 0.
    const double old_net = old_line == stored.end() ? std::numeric_limits<double>::quiet_NaN()
                                                    : number_field(*old_line->second, "netAmount");
    totals[json_text_numbers_exact(field_or_null(*product, "classifyId"))] +=
        number_field(line, "netAmount") - old_net;
  }
  Json out = Json::object();
  const Json bases = base_unit_products_by_classify(products);
  for (const auto& [classify, base] : bases.items()) {
    const double cost = number_field(base, "priceCost");
    const double stock = number_field(base, "noInventory");
    const double ratio = number_field(base, "ratioToBaseUnit");
    // A classify with no body line gets 0 here, which leaves its cost as it was.
    const double change = totals[classify];
    const double value = cost * stock + change;
    const bool applies = value >= 0 && stock > 0;
    // With cost 10, stock 4, ratio 2 and change 8, value is 48 and the new cost 48 / 8 = 6. With
    // stock 0 the cost is 10 / 2 = 5 and changeMoney 0, which also avoids dividing by the empty
    // stock.
    out[classify] = {{"newPriceCost", make_json_number(applies ? value / (stock * ratio) : cost / ratio)},
                     {"changeMoney", make_json_number(applies ? change : 0)}};
  }
  return out;
}

}  // namespace mirel
