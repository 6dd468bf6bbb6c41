/*
 * Turns a variant's stock and cost, given in base units, into updates of its unit rows. An
 * inventory payload is walked classify by classify: the base product supplies the shop and the
 * units list, the rows are written, and then a changed cost goes on to the products made from the
 * variant. An export order takes a shorter path through the same row writer, with stock alone. No
 * state is kept between calls, and a failed store call ends the walk at once.
 */
#include "modules/product/classify_stock.hpp"

#include <cmath>
#include <unordered_set>

#include "modules/product/base_products.hpp"
#include "text/values.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

double read_unit_ratio(const Json& unit) { return usable_unit_ratio(number_field(unit, "ratio")); }

void insert_number_if_present(Json& changes, std::string_view key, std::optional<double> number) {
  if (!number || !std::isfinite(*number)) return;
  changes[std::string(key)] = make_json_number(*number);
}

Json base_unit_products_by_classify_in_product(const Json& map_products) {
  Json out = Json::object();
  // The members are copied out of map_products, so the result does not depend on the payload
  // staying alive.
  const BaseProducts base(map_products);
  for (const auto& [key, product] : base.entries()) out[key] = *product;
  return out;
}

Status write_classify_unit_values(DbConn& conn, const Json& product, std::string_view classify_id,
                                  const ClassifyUnitValues& values) {
  const Json& units = field_or_null(product, "units");
  if (!units.is_array()) return {};
  const std::string shop_id = text_member(product, "shopId");
  for (const Json& unit : units) {
    // The set starts anew from `fixed` for each unit, so nothing computed for one unit leaks into
    // the next.
    Json changes = values.fixed;
    const double ratio = read_unit_ratio(unit);
    // With a ratio of 12, a base stock of 30 is written as 2.5 and a base cost of 5 as 60.
    if (values.base_stock) insert_number_if_present(changes, "noInventory", *values.base_stock / ratio);
    if (values.base_cost) insert_number_if_present(changes, "priceCost", ratio * *values.base_cost);
    // Runs last, so it sees the computed stock and cost and can replace them.
    if (values.per_unit) values.per_unit(unit, changes);
    auto written = update_products_by_classify_unit(conn, changes, shop_id, classify_id, field_or_null(unit, "id"));
    if (!written) return fail(written.error());
  }
  return {};
}

// The negated comparison also returns when the difference is NaN, which a plain `< 0.1` test would
// let through. Costs of 100 and 100.05 carry nothing on; 100 and 101 do.
Status propagate_classify_cost_change(DbConn& conn, const Json& product, double old_cost, double new_cost) {
  // Differences below 0.1 are rounding noise of the callers' averages.
  if (!(std::fabs(old_cost - new_cost) >= 0.1)) return {};
  const std::string shop_id = text_member(product, "shopId");
  const std::string classify_id = text_member(product, "classifyId");
  const Json& units = field_or_null(product, "units");
  // With a single unit the given product stands for the whole variant, so its id is used directly
  // and no rows are read.
  if (units.is_array() && units.size() == 1)
    return propagate_ingredient_cost(conn, shop_id, text_member(product, "productId"), old_cost, new_cost);
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("classifyId", classify_id), StoreFilter::Eq("active", true)},
      std::vector<FieldName>{"productId", "ratioToBaseUnit"}, {});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    // A base cost going from 5 to 6 reaches the products made from a row of ratio 12 as 60 to 72.
    const double ratio = unit_ratio_of(row);
    if (auto done =
            propagate_ingredient_cost(conn, shop_id, text_member(row, "productId"), old_cost * ratio, new_cost * ratio);
        !done)
      return done;
  }
  return {};
}

Status apply_inventory_entry(DbConn& conn, const Json& product, std::string_view classify_id, const Json& entry) {
  const std::optional<double> cost = present_number_field(entry, "priceCostAfter");
  ClassifyUnitValues values;
  values.base_stock = present_number_field(entry, "noInventoryAfter");
  values.base_cost = cost;
  if (auto written = write_classify_unit_values(conn, product, classify_id, values); !written) return written;
  const std::optional<double> previous = present_number_field(entry, "previousPriceCost");
  // The new cost is already on the unit rows here; without a previous cost there is just no
  // difference to carry on.
  if (!previous || !cost) return {};
  return propagate_classify_cost_change(conn, product, *previous, *cost);
}

Status apply_inventory_data(DbConn& conn, const Json& map_products, const Json& inventory_data) {
  if (!inventory_data.is_object()) return {};
  const BaseProducts base(map_products);
  for (const auto& [classify_id, entry] : inventory_data.items()) {
    const Json* product = base.find(classify_id);
    if (!product || !truthy_field(*product, "enableInventory")) continue;
    if (auto done = apply_inventory_entry(conn, *product, classify_id, entry); !done) return done;
  }
  return {};
}

Status apply_export_order_stock(DbConn& conn, const Json& payload) {
  const Json& products = object_field_or_null(payload, "mapProducts");
  const Json& classifies = object_field_or_null(payload, "mapDataClassifies");
  const Json& lines = array_field_or_empty(field_or_null(payload, "exportOrder"), "ExportLines");
  std::unordered_set<std::string> seen;
  for (const Json& line : lines) {
    const Json* product = member_of(products, json_text_whole_as_integer(member_of(line, "productId")));
    if (!product || product->is_null()) continue;
    std::string classify_id = text_member(*product, "classifyId");
    // Marked before the write, so two lines selling different units of one variant, say a box and
    // a bottle, lead to one round of updates.
    if (!seen.insert(classify_id).second) continue;
    ClassifyUnitValues values;
    // A variant without a figure in mapDataClassifies leaves base_stock empty, and its unit rows
    // still get the empty change set.
    values.base_stock = present_number_field(field_or_null(classifies, classify_id), "noInventory");
    if (auto written = write_classify_unit_values(conn, *product, classify_id, values); !written) return written;
  }
  return {};
}

}  // namespace mirel
