/*
 * Works on unit lists and unit rows purely in memory. The checks compare values by their text and
 * stop at the first clash, while the stock conversion turns base unit figures into those of one
 * unit by its ratio.
 */
#include "modules/product/units.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

double unit_id_of(const Json& unit) { return number_field(unit, "unitId"); }

}  // namespace

void sort_units_by_unit_id(Json& units) {
  if (!units.is_array()) return;
  std::vector<Json> items(units.begin(), units.end());
  // Stability keeps units with equal ids in the order they were sent.
  std::stable_sort(items.begin(), items.end(),
                   [](const Json& a, const Json& b) { return unit_id_of(a) < unit_id_of(b); });
  units = Json(std::move(items));
}

Status check_unit_list(const Json& units) {
  if (!units.is_array()) return fail_code("INVALID_UNIT");
  std::vector<std::string> ids;
  std::vector<std::string> names;
  bool has_base = false;
  for (const Json& unit : units) {
    // Comparing as text makes 1 and 1.0 the same id. Two units without an id both read as "null"
    // and so clash.
    std::string id = json_text_whole_as_integer(member_of(unit, "unitId"));
    std::string name = json_text_whole_as_integer(member_of(unit, "unit"));
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return fail_code("INVALID_UNIT");
    if (std::find(names.begin(), names.end(), name) != names.end()) return fail_code("INVALID_UNIT");
    ids.push_back(std::move(id));
    names.push_back(std::move(name));
    const Json* unit_id = member_of(unit, "unitId");
    // A missing or null id does not count as 0, so the base unit has to be sent with its id. An
    // empty list has no base unit and is refused too.
    if (unit_id && !unit_id->is_null() && read_json_f64(*unit_id) == 0.0) has_base = true;
  }
  if (!has_base) return fail_code("INVALID_UNIT");
  return {};
}

Status check_unit_ratios_unique(const Json& units) {
  std::vector<std::string> seen;
  // Unlike check_unit_list, this accepts a value that is no list.
  if (!units.is_array()) return {};
  for (const Json& entry : units) {
    std::string ratio = json_text_whole_as_integer(member_of(entry, "ratio"));
    if (std::find(seen.begin(), seen.end(), ratio) != seen.end()) return fail_code("DUPLICATE_UNIT_RATIO");
    seen.push_back(std::move(ratio));
  }
  return {};
}

Json merge_object_fields_in_products(const Json& unit, const Json& shared) {
  // A unit that is no object starts as an empty row and ends with the shared fields alone.
  Json row = unit.is_object() ? unit : Json::object();
  for (auto it = shared.begin(); it != shared.end(); ++it) row[it.key()] = it.value();
  return row;
}

// The ratio must not be 0, since quantities are divided by it. With ratio 12, a base stock of 24
// at cost 5 becomes 2 at cost 60, so the stock's total value stays 120.
void set_unit_stock_fields(Json& row, double ratio, const BaseStock& base) {
  row["enableInventory"] = base.enableInventory;
  row["outOfStock"] = base.outOfStock;
  row["noInventory"] = make_json_number(base.noInventory / ratio);
  row["noStoreNotSale"] = make_json_number(base.noStoreNotSale / ratio);
  row["valueWarningInventory"] = make_json_number(base.valueWarningInventory / ratio);
  row["priceCost"] = make_json_number(base.priceCost * ratio);
}

}  // namespace mirel
