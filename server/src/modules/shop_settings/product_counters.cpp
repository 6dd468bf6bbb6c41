#include "modules/shop_settings/product_counters.hpp"

#include <cmath>
#include <string>

#include "modules/shop_settings/counters.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// Running sums of one event, named after the Shops columns they move.
struct ProductSums {
  double enable = 0;        // noProductEnableInventory
  double disable = 0;       // noProductDisableInventory
  double stocking = 0;      // noProductStocking
  double out_of_stock = 0;  // noProductOutOfStock
  double units = 0;         // noUnitProduct
  double cost = 0;          // costWareHouse
  double quantity = 0;      // noQuantityWareHouse
  double promotion = 0;     // noProductPromotion
  double no_cost = 0;       // noProductNoPriceCost
  double public_web = 0;    // noProductPublicOnWeb

  void add_state(bool stocking_now, double amount) {
    if (stocking_now) {
      stocking += amount;
    } else {
      out_of_stock += amount;
    }
  }
  // A row going from one stock state to the other.
  void move_state(bool from_stocking, bool to_stocking) {
    if (from_stocking == to_stocking) return;
    add_state(from_stocking, -1);
    add_state(to_stocking, 1);
  }
};

// What every counted row moves by `sign` (+1 a new row, -1 a removed one):
// the unit count, the inventory switch, the stock state, the rows on the
// web, and, when `stock_sums_move` and the row is a tracked base unit, the
// stock quantity and value. The promotion and cost-price counts follow rules
// of each event's own.
void count_row(ProductSums& sums, const Json& row, double sign, bool stock_sums_move) {
  sums.units += sign;
  if (is_tracked_row(row)) {
    sums.enable += sign;
    if (stock_sums_move && is_base_unit_row(row)) {
      const double stock = number_field(row, "noInventory");
      sums.quantity += sign * stock;
      sums.cost += sign * (stock * number_field(row, "priceCost"));
    }
  } else {
    sums.disable += sign;
  }
  sums.add_state(is_stocking_row(row), sign);
  if (truthy_field(row, "publicOnWeb")) sums.public_web += sign;
}

// A row that a group update added.
void add_new_row(ProductSums& sums, const Json& row) {
  count_row(sums, row, 1, true);
  if (is_zero_cost(row)) sums.no_cost += 1;
  if (truthy_field(row, "pricePromotion")) sums.promotion += 1;
}

bool tracked_stocking(const Json& row) {
  return number_field(row, "noInventory") > number_field(row, "noStoreNotSale");
}

// A row that a group update changed: `product` before, `body` after.
void add_updated_row(ProductSums& sums, const Json& product, const Json& body) {
  bool tracked_before = is_tracked_row(product);
  bool tracked_after = is_tracked_row(body);
  if (tracked_before && tracked_after) {
    if (is_base_unit_row(product)) {
      double before = number_field(product, "noInventory");
      double after = number_field(body, "noInventory");
      sums.quantity += after - before;
      sums.cost += after * number_field(body, "priceCost") - before * number_field(product, "priceCost");
    }
    sums.move_state(tracked_stocking(product), tracked_stocking(body));
  } else if (!tracked_before && tracked_after) {
    sums.disable -= 1;
    sums.enable += 1;
    if (is_base_unit_row(product)) {
      double after = number_field(body, "noInventory");
      sums.quantity += after;
      sums.cost += after * number_field(body, "priceCost");
    }
    sums.move_state(!truthy_field(product, "outOfStock"), tracked_stocking(body));
  } else if (!tracked_before && !tracked_after) {
    sums.move_state(!truthy_field(product, "outOfStock"), !truthy_field(body, "outOfStock"));
  }
  // Tracked to untracked is refused by the product update before any event.

  auto changed = [&](std::string_view key) {
    return !json_values_loosely_equal(field_or_null(body, key), field_or_null(product, key));
  };
  if (changed("priceCost")) {
    if (is_zero_cost(body)) sums.no_cost += 1;
    if (is_zero_cost(product)) sums.no_cost -= 1;
  }
  if (changed("publicOnWeb")) {
    if (truthy_field(body, "publicOnWeb")) sums.public_web += 1;
    if (truthy_field(product, "publicOnWeb")) sums.public_web -= 1;
  }
  if (changed("pricePromotion")) {
    if (truthy_field(body, "pricePromotion")) sums.promotion += 1;
    if (truthy_field(product, "pricePromotion")) sums.promotion -= 1;
  }
}

// The ten counters of a product event, in the order they are written.
CounterAmounts product_amounts(const ProductSums& sums) {
  return {{"noProductEnableInventory", sums.enable},
          {"noProductDisableInventory", sums.disable},
          {"noProductStocking", sums.stocking},
          {"noProductOutOfStock", sums.out_of_stock},
          {"noUnitProduct", sums.units},
          {"costWareHouse", sums.cost},
          {"noQuantityWareHouse", sums.quantity},
          {"noProductPromotion", sums.promotion},
          {"noProductNoPriceCost", sums.no_cost},
          {"noProductPublicOnWeb", sums.public_web}};
}

// Removed product rows (a group, a variant or a unit): every row count goes
// down; the stock quantity and value only when `stock_sums_move`.
Status count_removed_products(DbConn& conn, std::string_view shop_id, const Json& rows, const Json* categories,
                              bool stock_sums_move) {
  ProductSums sums;
  if (rows.is_array()) {
    for (const Json& row : rows) {
      count_row(sums, row, -1, stock_sums_move);
      if (truthy_field(row, "pricePromotion")) sums.promotion -= 1;
      if (!truthy_field(row, "priceCost")) sums.no_cost -= 1;
    }
  }
  if (auto saved = save_shop_product_categories(conn, shop_id, categories); !saved) return saved;
  CounterAmounts amounts{{"noProductEnableInventory", sums.enable},
                         {"noProductDisableInventory", sums.disable},
                         {"noProductStocking", sums.stocking},
                         {"noProductOutOfStock", sums.out_of_stock},
                         {"noUnitProduct", sums.units},
                         {"noProductPromotion", sums.promotion},
                         {"noProductNoPriceCost", sums.no_cost},
                         {"noProductPublicOnWeb", sums.public_web}};
  if (stock_sums_move) {
    amounts.emplace_back("noQuantityWareHouse", sums.quantity);
    amounts.emplace_back("costWareHouse", sums.cost);
  }
  return increment_shop_counters(conn, shop_id, amounts);
}

const Json* categories_of(const Json& payload) { return member_of(payload, "productCategories"); }

}  // namespace

Status count_new_product_group(DbConn& conn, const Json& payload) {
  const Json& rows = field_or_null(payload, "listProducts");
  if (!rows.is_array() || rows.empty()) return fail(missing_product_error());
  const std::string shop_id = shop_id_of(rows.front());
  ProductSums sums;
  for (const Json& row : rows) {
    count_row(sums, row, 1, true);
    if (!truthy_field(row, "priceCost")) sums.no_cost += 1;
    if (!field_or_null(row, "pricePromotion").is_null()) sums.promotion += 1;
  }
  if (auto saved = save_shop_product_categories(conn, shop_id, categories_of(payload)); !saved) return saved;
  return increment_shop_counters(conn, shop_id,
                                 {{"noQuantityWareHouse", sums.quantity},
                                  {"costWareHouse", sums.cost},
                                  {"noProductEnableInventory", sums.enable},
                                  {"noProductDisableInventory", sums.disable},
                                  {"noProductStocking", sums.stocking},
                                  {"noProductOutOfStock", sums.out_of_stock},
                                  {"noUnitProduct", sums.units},
                                  {"noProductPublicOnWeb", sums.public_web},
                                  {"noProductPromotion", sums.promotion},
                                  {"noProductNoPriceCost", sums.no_cost}});
}

Status count_group_product_update(DbConn& conn, const Json& payload) {
  const std::string shop_id = shop_id_of(field_or_null(payload, "rootProduct"));
  ProductSums sums;
  for (const Json& row : array_field_or_empty(payload, "listNewProducts")) add_new_row(sums, row);
  for (const Json& entry : array_field_or_empty(payload, "arrayProductAndBodyUpdate")) {
    add_updated_row(sums, field_or_null(entry, "product"), field_or_null(entry, "body"));
  }
  if (auto saved = save_shop_product_categories(conn, shop_id, categories_of(payload)); !saved) return saved;
  return increment_shop_counters(conn, shop_id, product_amounts(sums));
}

Status count_deleted_product_group(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), array_field_or_empty(payload, "listProducts"),
                                categories_of(payload), true);
}

Status count_removed_classify(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), array_field_or_empty(payload, "removedListProducts"),
                                categories_of(payload), true);
}

Status count_removed_unit(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), array_field_or_empty(payload, "removedProducts"),
                                categories_of(payload), false);
}

Status count_inventory_switched_on(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  const Json& before = field_or_null(payload, "productBeforeUpdate");
  double units = unit_count_of(product);
  double q = number_field(product, "noInventory");
  double s = number_field(product, "noStoreNotSale");
  double stocking = 0;
  if (truthy_field(before, "outOfStock")) {
    if (q > s) stocking = units;
  } else if (s >= q) {
    stocking = -units;
  }
  return increment_shop_counters(conn, shop_id_of(product),
                                 {{"noProductStocking", stocking},
                                  {"noProductOutOfStock", -stocking},
                                  {"noProductEnableInventory", units},
                                  {"noProductDisableInventory", -units},
                                  {"costWareHouse", number_field(product, "priceCost") * q},
                                  {"noQuantityWareHouse", q * number_field(product, "ratioToBaseUnit")}});
}

Status count_inventory_switched_off(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  double units = unit_count_of(product);
  double stock = number_field(product, "noInventory");
  bool was_out = std::round(stock) <= number_field(product, "noStoreNotSale");
  return increment_shop_counters(conn, shop_id_of(product),
                                 {{"noProductStocking", was_out ? units : 0.0},
                                  {"noProductOutOfStock", was_out ? -units : 0.0},
                                  {"noProductEnableInventory", -units},
                                  {"noProductDisableInventory", units},
                                  {"costWareHouse", -(number_field(product, "priceCost") * stock)},
                                  {"noQuantityWareHouse", -(stock * number_field(product, "ratioToBaseUnit"))}});
}

}  // namespace mirel
