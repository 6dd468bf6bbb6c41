#pragma once
// Unit rules of a classify: which unit is the base unit, the checks on a
// unit list, and the assembly of a unit's row with its stock fields (held in
// the row's own unit: the base quantity divided by the unit's ratio).
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Sorts a copy of a classify's `productUnits` by `unitId` (stable); the
// first unit is then the base unit.
void sort_units_by_unit_id(Json& units);
// Unit ids and names distinct and a unit with id 0: else INVALID_UNIT.
Status check_unit_list(const Json& units);
// Distinct `ratio`s over a classify's units list: else DUPLICATE_UNIT_RATIO.
Status check_unit_ratios_unique(const Json& units);
// A copy of the unit with the shared fields written over it, in the map's
// order (a key the unit has keeps its place).
Json merge_object_fields_in_products(const Json& unit, const Json& shared);

// The base unit's stock values, which every unit of the classify carries
// converted by its ratio.
struct BaseStock {
  Json enableInventory = false;
  Json outOfStock = false;
  double noInventory = 0;
  double noStoreNotSale = 0;
  double valueWarningInventory = 0;
  double priceCost = 0;
};
void set_unit_stock_fields(Json& row, double ratio, const BaseStock& base);

}  // namespace mirel
