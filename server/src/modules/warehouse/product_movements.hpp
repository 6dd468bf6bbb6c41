#pragma once
// Stock movements of products themselves (referFromName "Product"): stock
// opened when tracking starts or a base unit is created (kind 9), stock taken
// out when tracking stops (13) or a product is removed (8), and a group
// edit's cost (5) and stock (6) adjustments. Each runs under the caller's
// lock, inside the listener's savepoint, and gives success or the writer's
// first error.
#include <cstdint>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The line figures of a one-product movement, in the product's unit.
struct ProductFigures {
  double quantity = 0;
  double priceCost = 0;
  double averagePriceCost = 0;
  double netAmount = 0;
  double noInventory = 0;
};
// One voucher of one line for the product (no contact), noProduct 1, the
// header's netAmount the line's.
Status write_product_stock_movement(DbConn& conn, const Json& product, const std::string& shop_id,
                                    const Json& employee_id, const Json& time, std::int64_t type, std::int64_t action,
                                    const ProductFigures& figures, double no_quantity, const std::string& note);

// A product that keeps stock and holds some (noInventory truthy): its stock
// as a goods-in voucher (kind 9). Nothing otherwise.
Status write_stock_opening_movement(DbConn& conn, const Json& product, const Json& time, const Json& employee_id,
                                    const std::string& shop_id);

// The product's whole stock out (kind 13, or 8 with `removal`), written
// whatever the stock (the line keeps its sign, the header its magnitude).
Status write_disable_inventory_movement(DbConn& conn, const Json& product, const Json& employee_id,
                                        const std::string& shop_id, const Json& time, bool removal);

// Base units that keep stock among removed products (Delete_Group_Product,
// Remove_Classify_Product): a removal voucher each, dated now.
Status write_removed_products_movements(DbConn& conn, const Json& products, const Json& payload);

// Update_Group_Product: new base units open their stock, then each edited
// base unit's cost adjustment and stock adjustment.
Status write_group_update_movements(DbConn& conn, const Json& payload);

// Create_Group_Product: every base unit of the new group opens its stock.
Status write_new_group_movements(DbConn& conn, const Json& payload);

// A product is a base unit when its unitId reads 0 (number or numeric text),
// is false, null, missing, a list or an object.
bool is_base_unit_product(const Json& product);

}  // namespace mirel
