#pragma once
// Stock and cost of a variant, written per unit row. A variant (classify) is
// the set of Products rows of one shop sharing `classifyId`, one row per unit
// (`unitId` = the `id` of an entry of the variant's `units` list). Payloads
// give a variant's stock in base units and the cost of one base unit; every
// unit row gets the stock divided by its unit's ratio and the cost times it.
// A changed base cost is carried on to the products made from the variant.
//
// Every operation runs on the raising handler's connection, inside its
// transaction and the event bus's savepoint, under its database lock; the
// first store error is returned unchanged and earlier writes stay for the bus
// to roll back. Malformed payload parts lead to fewer writes, never to errors.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// A unit entry's `ratio` (read_json_f64) as a usable ratio: missing, zero,
// negative or not finite reads as 1, so no stock is divided by 0.
double read_unit_ratio(const Json& unit);

// Sets changes[key] to the number written as make_json_number (an existing
// key keeps its place, a new one goes last) when the number is given and
// finite; does nothing otherwise, so no stock or cost is written as null.
void insert_number_if_present(Json& changes, std::string_view key, std::optional<double> number);

// classifyId (as key text: "null" when missing) -> a copy of the variant's
// base product: the product of mapProducts with the smallest ratioToBaseUnit
// (read_json_f64), the first listed on ties. Empty when the map is no object.
Json base_unit_products_by_classify_in_product(const Json& map_products);

// What one variant's unit rows get. Each part optional; `fixed` members go
// first in every change set, in their order, then noInventory (stock / r),
// priceCost (cost x r), then what `per_unit` adds for the unit entry.
struct ClassifyUnitValues {
  std::optional<double> base_stock = {};
  std::optional<double> base_cost = {};
  Json fixed = Json::object();
  std::function<void(const Json& unit, Json& changes)> per_unit = {};
};

// One update per entry of the product's `units` list (none when it is no
// list), on the rows of the product's shopId, the classify id and the entry's
// `id` (null when missing). An empty change set is still written: it stamps
// updatedAt.
Status write_classify_unit_values(DbConn& conn, const Json& product, std::string_view classify_id,
                                  const ClassifyUnitValues& values);

// Carries a base-cost change of the product's variant to the products made
// from its rows, when |old - new| >= 0.1: a product of one unit passes the
// base costs for itself; otherwise each active unit row of the variant passes
// the costs times its ratioToBaseUnit.
Status propagate_classify_cost_change(DbConn& conn, const Json& product, double old_cost, double new_cost);

// One entry of inventoryData for a variant whose base product is given:
// noInventoryAfter and priceCostAfter (each when present) on the unit rows,
// then the cost change from previousPriceCost to priceCostAfter propagated
// when both are present. enableInventory is the caller's test.
Status apply_inventory_entry(DbConn& conn, const Json& product, std::string_view classify_id, const Json& entry);

// Writes inventoryData's after-values (classifyId -> {noInventoryAfter,
// priceCostAfter, previousPriceCost}, base units) to the unit rows of each
// variant whose base product in mapProducts keeps stock, and propagates a
// changed cost. Anything but an object writes nothing.
Status apply_inventory_data(DbConn& conn, const Json& map_products, const Json& inventory_data);

// An export order's new stock: for the first line of each variant in
// exportOrder.ExportLines, mapDataClassifies[classifyId].noInventory (base
// units) on the variant's unit rows; no cost, enableInventory not read.
Status apply_export_order_stock(DbConn& conn, const Json& payload);

}  // namespace mirel
