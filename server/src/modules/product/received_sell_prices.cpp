#include "modules/product/received_sell_prices.hpp"

#include <algorithm>
#include <string>

#include "text/values.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// The wholesale list's id (1) however it is written: 1, 1.0, " 1", true.
bool is_wholesale_list(const Json& id) { return read_json_f64(id) == 1.0; }

// {quantity, priceWholesale[, autoAdjust: true, adjust]} per tier {quantity,
// price, autoAdjust, adjust}, each value as given (null when missing).
Json wholesale_tiers(const Json& data) {
  Json tiers = Json::array();
  for (const Json& tier : data) {
    Json out = {{"quantity", field_or_null(tier, "quantity")}, {"priceWholesale", field_or_null(tier, "price")}};
    if (truthy_field(tier, "autoAdjust")) {
      out["autoAdjust"] = true;
      out["adjust"] = field_or_null(tier, "adjust");
    }
    tiers.push_back(std::move(out));
  }
  return tiers;
}

void remove_first_id(Json& ids, const std::string& key) {
  auto it = std::find_if(ids.begin(), ids.end(), [&](const Json& id) { return json_text_whole_as_integer(&id) == key; });
  if (it != ids.end()) ids.erase(it);
}

}  // namespace

Status apply_received_sell_prices(DbConn& conn, const Json& line, Json& product, std::string_view product_id) {
  // The working copy is the receipt's own; one that is no object has no
  // price lists to start from.
  if (!product.is_object()) product = Json::object();
  Json changes = Json::object();
  changes["price"] = truthy_field(line, "priceAfter") ? field_or_null(line, "priceAfter") : Json(0);
  Json list_data = object_field_or_empty(product, "priceListData");
  Json ids = clone_json_array_field(product, "priceListIds");
  for (const Json& entry : array_field_or_empty(line, "listPriceAfter")) {
    const Json& id = field_or_null(entry, "id");
    const Json& data = array_field_or_empty(entry, "data");
    if (is_wholesale_list(id)) {
      product["arrayPriceWholesales"] = wholesale_tiers(data);
      continue;
    }
    const std::string key = json_text_whole_as_integer(member_of(entry, "id"));
    if (!data.empty()) {
      if (!list_data.contains(key)) ids.push_back(id);
      list_data[key] = data;
      continue;
    }
    remove_first_id(ids, key);
    erase_key_moving_last(list_data, key);
  }
  product["priceListData"] = std::move(list_data);
  product["priceListIds"] = std::move(ids);
  changes["priceListData"] = product["priceListData"];
  changes["priceListIds"] = product["priceListIds"];
  changes["arrayPriceWholesales"] = field_or_null(product, "arrayPriceWholesales");
  auto written = update_product_by_id(conn, product_id, changes);
  if (!written) return fail(written.error());
  return {};
}

}  // namespace mirel
