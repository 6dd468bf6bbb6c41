#include "modules/shop_settings/counters.hpp"

#include <algorithm>
#include <functional>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_map>

#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

ApiError missing_product_error() { return make_invalid_data_error(std::string(kMissingProductMessage)); }

namespace counters {

bool is_tracked_row(const Json& row) { return truthy_field(row, "enableInventory"); }

bool is_stocking_row(const Json& row) {
  if (is_tracked_row(row)) return number_field(row, "noInventory") > number_field(row, "noStoreNotSale");
  return !truthy_field(row, "outOfStock");
}

bool is_zero_cost(const Json& row) {
  const Json& cost = field_or_null(row, "priceCost");
  return !cost.is_null() && read_json_f64(cost) == 0.0;
}

double unit_count_of(const Json& row) {
  const Json& units = field_or_null(row, "units");
  return units.is_array() ? static_cast<double>(units.size()) : 0.0;
}

double unit_ratio_of(const Json& row) {
  double ratio = number_field(row, "ratioToBaseUnit");
  return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

}  // namespace counters

using namespace counters;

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

// A row that a group update added.
void add_new_row(ProductSums& sums, const Json& row) {
  sums.units += 1;
  if (is_tracked_row(row)) {
    sums.enable += 1;
    if (is_base_unit_row(row)) {
      double stock = number_field(row, "noInventory");
      sums.quantity += stock;
      sums.cost += stock * number_field(row, "priceCost");
    }
  } else {
    sums.disable += 1;
  }
  sums.add_state(is_stocking_row(row), 1);
  if (is_zero_cost(row)) sums.no_cost += 1;
  if (truthy_field(row, "pricePromotion")) sums.promotion += 1;
  if (truthy_field(row, "publicOnWeb")) sums.public_web += 1;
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

Status write_stock_summary(DbConn& conn, std::string_view shop_id, const StockSummary& s) {
  return increment_shop_counters(conn, shop_id,
                                 {{"noQuantityWareHouse", s.quantity},
                                  {"costWareHouse", s.money},
                                  {"noProductStocking", s.stocking},
                                  {"noProductOutOfStock", s.out_of_stock}});
}

const Json& list_field(const Json& value, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json& list = field_or_null(value, key);
  return list.is_array() ? list : kEmpty;
}

}  // namespace

// ---- shared readers ----

std::string shop_id_of(const Json& value) { return json_text_field(value, "shopId"); }

Json list_products_of(const Json& payload) { return list_field(payload, "listProducts"); }

double number_of_new_contacts(const Json& payload) { return number_field(payload, "numberOfNewContacts"); }

bool is_base_unit_row(const Json& row) {
  const Json& unit = field_or_null(row, "unitId");
  return !unit.is_null() && read_json_f64(unit) == 0.0;
}

// ---- writes ----

Status increment_shop_counters(DbConn& conn, std::string_view shop_id, const CounterAmounts& amounts) {
  if (amounts.empty()) return {};
  CounterAmounts finite = amounts;
  for (auto& [column, amount] : finite) {
    if (!std::isfinite(amount)) amount = 0;
  }
  auto changed = increment_columns(conn, "Shops", finite, {StoreFilter::Eq("shopId", Json(std::string(shop_id)))});
  if (!changed) return fail(changed.error());
  return {};
}

Status save_shop_product_categories(DbConn& conn, std::string_view shop_id, const Json* categories) {
  if (!categories || !categories->is_array()) return {};
  return update_shop_row(conn, shop_id, Json{{"productCategories", *categories}});
}

// ---- products and stock ----

std::vector<std::pair<std::string, const Json*>> base_rows_by_classify(const Json& product_map) {
  std::vector<std::pair<std::string, const Json*>> out;
  if (!product_map.is_object()) return out;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& [id, row] : product_map.items()) {
    std::string classify = json_text_field(row, "classifyId");
    auto found = index.find(classify);
    if (found == index.end()) {
      index.emplace(classify, out.size());
      out.emplace_back(std::move(classify), &row);
    } else if (number_field(row, "ratioToBaseUnit") < number_field(*out[found->second].second, "ratioToBaseUnit")) {
      out[found->second].second = &row;
    }
  }
  return out;
}

Result<StockSummary> stock_summary_change(const Json& inventory_data, const Json& increase_rows,
                                          const Json& decrease_rows) {
  auto to_map = [](std::vector<std::pair<std::string, const Json*>> rows) {
    return std::unordered_map<std::string, const Json*>(rows.begin(), rows.end());
  };
  const auto increases = to_map(base_rows_by_classify(increase_rows));
  const auto decreases = to_map(base_rows_by_classify(decrease_rows));

  StockSummary sums;
  if (!inventory_data.is_object()) return sums;
  for (const auto& [classify, change] : inventory_data.items()) {
    double q = number_field(change, "changeQuantity");
    double m = number_field(change, "changeMoney");
    if (q > 0 || q < 0) {
      const auto& rows = q > 0 ? increases : decreases;
      auto found = rows.find(classify);
      if (found == rows.end()) return fail(missing_product_error());
      const Json& row = *found->second;
      if (!row.is_object() || !is_tracked_row(row)) continue;
      double n = number_field(row, "noInventory");
      double s = number_field(row, "noStoreNotSale");
      double after = n + q / unit_ratio_of(row);
      double u = unit_count_of(row);
      if (q > 0 && n <= s && after > s) {
        sums.stocking += u;
        sums.out_of_stock -= u;
      } else if (q < 0 && n > s && s >= after) {
        sums.stocking -= u;
        sums.out_of_stock += u;
      }
    }
    sums.quantity += q;
    sums.money += m;
  }
  return sums;
}

Status apply_stock_summary_change(DbConn& conn, std::string_view shop_id, const Json& inventory_data,
                                  const Json& increase_rows, const Json& decrease_rows) {
  auto summary = stock_summary_change(inventory_data, increase_rows, decrease_rows);
  if (!summary) return fail(summary.error());
  return write_stock_summary(conn, shop_id, *summary);
}

Status count_group_product_update(DbConn& conn, const Json& payload) {
  const std::string shop_id = shop_id_of(field_or_null(payload, "rootProduct"));
  ProductSums sums;
  for (const Json& row : list_field(payload, "listNewProducts")) add_new_row(sums, row);
  for (const Json& entry : list_field(payload, "arrayProductAndBodyUpdate")) {
    add_updated_row(sums, field_or_null(entry, "product"), field_or_null(entry, "body"));
  }
  if (auto saved = save_shop_product_categories(conn, shop_id, member_of(payload, "productCategories")); !saved) {
    return saved;
  }
  return increment_shop_counters(conn, shop_id,
                                 {{"noProductEnableInventory", sums.enable},
                                  {"noProductDisableInventory", sums.disable},
                                  {"noProductStocking", sums.stocking},
                                  {"noProductOutOfStock", sums.out_of_stock},
                                  {"noUnitProduct", sums.units},
                                  {"costWareHouse", sums.cost},
                                  {"noQuantityWareHouse", sums.quantity},
                                  {"noProductPromotion", sums.promotion},
                                  {"noProductNoPriceCost", sums.no_cost},
                                  {"noProductPublicOnWeb", sums.public_web}});
}

Status count_removed_products(DbConn& conn, std::string_view shop_id, const Json& rows, const Json* categories,
                              bool stock_sums_move) {
  ProductSums sums;
  if (rows.is_array()) {
    for (const Json& row : rows) {
      sums.units -= 1;
      if (is_tracked_row(row)) {
        sums.enable -= 1;
        sums.add_state(tracked_stocking(row), -1);
        if (stock_sums_move && is_base_unit_row(row)) {
          double stock = number_field(row, "noInventory");
          sums.quantity -= stock;
          sums.cost -= number_field(row, "priceCost") * stock;
        }
      } else {
        sums.disable -= 1;
        sums.add_state(!truthy_field(row, "outOfStock"), -1);
      }
      if (truthy_field(row, "pricePromotion")) sums.promotion -= 1;
      if (!truthy_field(row, "priceCost")) sums.no_cost -= 1;
      if (truthy_field(row, "publicOnWeb")) sums.public_web -= 1;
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

Status count_new_product_group(DbConn& conn, const Json& payload) {
  const Json& rows = field_or_null(payload, "listProducts");
  if (!rows.is_array() || rows.empty()) return fail(missing_product_error());
  const std::string shop_id = shop_id_of(rows.front());
  ProductSums sums;
  for (const Json& row : rows) {
    sums.units += 1;
    if (is_tracked_row(row)) {
      sums.enable += 1;
      if (is_base_unit_row(row)) {
        double stock = number_field(row, "noInventory");
        sums.quantity += stock;
        sums.cost += stock * number_field(row, "priceCost");
      }
      sums.add_state(tracked_stocking(row), 1);
    } else {
      sums.disable += 1;
      sums.add_state(!truthy_field(row, "outOfStock"), 1);
    }
    if (!truthy_field(row, "priceCost")) sums.no_cost += 1;
    if (truthy_field(row, "publicOnWeb")) sums.public_web += 1;
    if (!field_or_null(row, "pricePromotion").is_null()) sums.promotion += 1;
  }
  if (auto saved = save_shop_product_categories(conn, shop_id, member_of(payload, "productCategories")); !saved) {
    return saved;
  }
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

// ---- orders, exports, imports ----

namespace {

// The kind of an order when it is given as a number or a text; none for a
// missing value, null, a list or an object.
std::optional<double> order_kind(const Json& order) {
  const Json& kind = field_or_null(order, "kindOfOrder");
  if (kind.is_null() || kind.is_array() || kind.is_object()) return std::nullopt;
  return read_json_f64(kind);
}

// One line of an export or import walked against the product row before the
// change (P) and its variant's stock after the change in base units (D).
struct LineStock {
  double before;      // L: P's noInventory, in P's unit
  double ratio;       // K: P's ratioToBaseUnit as given
  double held_back;   // S: P's noStoreNotSale
  double after;       // M: D's noInventory, in base units
  double units;       // U: P's unit count
  double safe_ratio;  // K for the stock-state tests and as a divisor

  LineStock(const Json& product, const Json& data)
      : before(number_field(product, "noInventory")),
        ratio(number_field(product, "ratioToBaseUnit")),
        held_back(number_field(product, "noStoreNotSale")),
        after(number_field(data, "noInventory")),
        units(unit_count_of(product)),
        safe_ratio(unit_ratio_of(product)) {}

  double quantity_change() const { return after - before * ratio; }
};

}  // namespace

Status count_repair_sub_status_change(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto kind = order_kind(order);
  if (!kind || *kind != 2) return {};
  const Json& old_sub = field_or_null(order, "subStatus");
  bool was_fixed = order.contains("subStatus") && read_json_f64(old_sub) == 111;
  double d = number_field(payload, "newSubStatus") == 111 && !was_fixed ? 1 : 0;
  return increment_shop_counters(conn, shop_id_of(order), {{"noRepairOrderFixed", d}, {"noRepairOrderFixing", -d}});
}

Status count_deleted_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto kind = order_kind(order);
  if (!kind || *kind != 1) return {};
  double status = number_field(order, "statusOfOrder");
  return increment_shop_counters(
      conn, shop_id_of(order),
      {{"noCanceledOrder", status == 6 ? -1.0 : 0.0}, {"noRejectOrder", status == 3 ? -1.0 : 0.0}});
}

Status count_deleted_export_order(DbConn& conn, const Json& payload) {
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& inventory = field_or_null(payload, "inventoryData");
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : list_field(field_or_null(payload, "exportOrder"), "ExportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) continue;
    std::string classify = json_text_field(*product, "classifyId");
    const Json* entry = member_of(inventory, classify);
    if (!entry) continue;
    if (!seen.insert(classify).second) continue;
    sums.quantity += number_field(*entry, "changeQuantity");
    sums.money += number_field(*entry, "changeMoney");
    double held_back = number_field(*product, "noStoreNotSale");
    bool was_out = number_field(*product, "noInventory") <= held_back;
    if (was_out && number_field(*entry, "noInventoryAfter") > held_back * unit_ratio_of(*product)) {
      double units = unit_count_of(*product);
      sums.stocking += units;
      sums.out_of_stock -= units;
    }
  }
  return write_stock_summary(conn, shop_id_of(payload), sums);
}

Status count_new_export_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "exportOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : list_field(order, "ExportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) return fail(missing_product_error());
    std::string classify = json_text_field(*product, "classifyId");
    const Json* data = member_of(classifies, classify);
    if (!data || !is_value_truthy(*data)) return fail(missing_product_error());
    if (!seen.insert(classify).second) continue;
    LineStock line_stock(*product, *data);
    double quantity = line_stock.quantity_change();
    sums.quantity += quantity;
    // The money of a line is in the row's unit: divided by a ratio that
    // can never be zero, so no infinite amount reaches the shop.
    sums.money += quantity * number_field(*product, "priceCost") / line_stock.safe_ratio;
    if (line_stock.before > line_stock.held_back && line_stock.held_back * line_stock.safe_ratio >= line_stock.after) {
      sums.stocking -= line_stock.units;
      sums.out_of_stock += line_stock.units;
    }
  }
  return write_stock_summary(conn, shop_id_of(order), sums);
}

Status count_new_import_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  double arriving = 0;
  double quantity = 0;
  for (const Json& line : list_field(order, "ImportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) return fail(missing_product_error());
    if (!truthy_field(*product, "noArriving")) arriving += 1;
    quantity += number_field(line, "quantity");
  }
  return increment_shop_counters(
      conn, shop_id_of(order),
      {{"noQuantityArriving", quantity}, {"noProductArriving", arriving}, {"noProcessingImport", 1}});
}

Status count_updated_import_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldImportOrder");
  const Json& new_order = field_or_null(payload, "newImportOrder");
  // What is left on its way of each product once the old lines are taken
  // off (null when it is not a finite number).
  std::unordered_map<std::string, Json> rest;
  double arriving = 0;
  double quantity = 0;
  if (number_field(old_order, "status") == 2) {
    const Json& products = field_or_null(payload, "mapOldProducts");
    for (const Json& line : list_field(old_order, "ImportLines")) {
      std::string id = json_text_field(line, "productId");
      const Json* product = member_of(products, id);
      if (!product) continue;
      const Json& line_quantity = field_or_null(line, "quantity");
      if (json_values_loosely_equal(field_or_null(*product, "noArriving"), line_quantity)) arriving -= 1;
      quantity -= read_json_f64(line_quantity);
      rest[id] = make_json_number(number_field(*product, "noArriving") - read_json_f64(line_quantity));
    }
  }
  if (number_field(new_order, "status") == 2) {
    const Json& products = field_or_null(payload, "mapNewProducts");
    for (const Json& line : list_field(new_order, "ImportLines")) {
      std::string id = json_text_field(line, "productId");
      auto left = rest.find(id);
      if (left != rest.end() && left->second.is_null()) {
        arriving += 1;
      } else if (left != rest.end() && read_json_f64(left->second) >= 0) {
        if (read_json_f64(left->second) == 0) arriving += 1;
      } else {
        const Json* product = member_of(products, id);
        if (!product) return fail(missing_product_error());
        if (!product->is_object() || !truthy_field(*product, "noArriving")) arriving += 1;
      }
      quantity += number_field(line, "quantity");
    }
  }
  return increment_shop_counters(
      conn, shop_id_of(old_order),
      {{"noProcessingImport", 0}, {"noProductArriving", arriving}, {"noQuantityArriving", quantity}});
}

Status count_import_price_change(DbConn& conn, const Json& payload) {
  double money = 0;
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  if (changes.is_object()) {
    for (const auto& [id, change] : changes.items()) money += number_field(change, "changeMoney");
  }
  return increment_shop_counters(conn, shop_id_of(field_or_null(payload, "oldImport")), {{"costWareHouse", money}});
}

Status count_import_status_change(DbConn& conn, const Json& payload) {
  double from = number_field(payload, "oldStatus");
  double to = number_field(payload, "newStatus");
  const std::string shop_id = shop_id_of(payload);
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& lines = list_field(order, "ImportLines");

  // The goods of the lines are no longer on their way.
  double arriving = 0;
  double arriving_quantity = 0;
  for (const Json& line : lines) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) continue;
    const Json& line_quantity = field_or_null(line, "quantity");
    if (json_values_loosely_equal(field_or_null(*product, "noArriving"), line_quantity)) arriving -= 1;
    arriving_quantity -= read_json_f64(line_quantity);
  }

  // The goods of the lines come into stock (received) or go back out
  // (a completed import cancelled); each variant counts once.
  auto walk_stock = [&](bool received) {
    StockSummary sums;
    std::set<std::string> seen;
    for (const Json& line : lines) {
      const Json* product = member_of(products, json_text_field(line, "productId"));
      if (!product) continue;
      std::string classify = json_text_field(*product, "classifyId");
      const Json* data = member_of(classifies, classify);
      if (!data || !is_value_truthy(*data)) continue;
      if (!seen.insert(classify).second) continue;
      LineStock stock(*product, *data);
      double quantity = stock.quantity_change();
      double after_in_unit = stock.after / stock.safe_ratio;
      sums.quantity += quantity;
      if (received) {
        if (stock.before <= stock.held_back && after_in_unit > stock.held_back) {
          sums.stocking += stock.units;
          sums.out_of_stock -= stock.units;
        }
      } else {
        sums.money += quantity * number_field(*data, "priceCost");
        if (stock.before > stock.held_back && stock.held_back >= after_in_unit) {
          sums.stocking -= stock.units;
          sums.out_of_stock += stock.units;
        }
      }
    }
    return sums;
  };

  if (from == 2 && to == 1) {
    StockSummary sums = walk_stock(true);
    return increment_shop_counters(conn, shop_id,
                                   {{"noProcessingImport", -1},
                                    {"noProductArriving", arriving},
                                    {"noQuantityArriving", arriving_quantity},
                                    {"noQuantityWareHouse", sums.quantity},
                                    {"costWareHouse", number_field(order, "netAmount")},
                                    {"noProductStocking", sums.stocking},
                                    {"noProductOutOfStock", sums.out_of_stock}});
  }
  if (from == 1 && to == 3) return write_stock_summary(conn, shop_id, walk_stock(false));
  return increment_shop_counters(conn, shop_id,
                                 {{"noProcessingImport", from == 2 && to == 3 ? -1.0 : 0.0},
                                  {"noProductArriving", arriving},
                                  {"noQuantityArriving", arriving_quantity}});
}

Status count_return_import_stock(DbConn& conn, const Json& document, const Json& product_map,
                                 const Json& inventory_data, double direction) {
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : list_field(document, "ImportLines")) {
    const Json* product = member_of(product_map, json_text_field(line, "productId"));
    if (!product || !is_tracked_row(*product)) continue;
    std::string classify = json_text_field(*product, "classifyId");
    if (seen.contains(classify)) continue;
    const Json* entry = member_of(inventory_data, classify);
    if (!entry) return fail(missing_product_error());
    double a = number_field(*entry, "noInventory");
    double c = number_field(*entry, "priceCost");
    double n = number_field(*product, "noInventory");
    double r = number_field(*product, "ratioToBaseUnit");
    double s = number_field(*product, "noStoreNotSale");
    double u = unit_count_of(*product);
    double held_back_base = s * unit_ratio_of(*product);
    if (direction < 0 && n > s && a <= held_back_base) {
      sums.stocking -= u;
      sums.out_of_stock += u;
    } else if (direction > 0 && n <= s && a > held_back_base) {
      sums.stocking += u;
      sums.out_of_stock -= u;
    }
    double quantity = a - n * r;
    sums.quantity += quantity;
    sums.money += quantity * c;
    seen.insert(std::move(classify));
  }
  return write_stock_summary(conn, shop_id_of(document), sums);
}

// ---- birthdays ----

namespace {

// One or two ASCII digits.
std::optional<int> day_or_month_part(std::string_view part) {
  if (part.empty() || part.size() > 2) return std::nullopt;
  int value = 0;
  for (char ch : part) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

struct DayOfYear {
  int day;
  int month;
};

// A birthday text written day/month or day/month/year.
std::optional<DayOfYear> parse_birthday(std::string_view text) {
  text = trim_unicode_whitespace(text);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  auto day = day_or_month_part(parts[0]);
  auto month = day_or_month_part(parts[1]);
  if (!day || !month || *day < 1 || *day > 31 || *month < 1 || *month > 12) return std::nullopt;
  int february = 29;
  if (parts.size() == 3) {
    std::string_view year_text = parts[2];
    if (year_text.size() != 4) return std::nullopt;
    int year = 0;
    for (char ch : year_text) {
      if (ch < '0' || ch > '9') return std::nullopt;
      year = year * 10 + (ch - '0');
    }
    if (year < 1) return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    february = leap ? 29 : 28;
  }
  static constexpr int kDays[] = {31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int length = *month == 2 ? february : kDays[*month - 1];
  if (*day > length) return std::nullopt;
  return DayOfYear{*day, *month};
}

}  // namespace

Status insert_day_trackers(DbConn& conn, const Json& shop_id, const Json& contact_id, const Json& birthdays) {
  if (!birthdays.is_array()) return {};
  for (const Json& birthday : birthdays) {
    if (!birthday.is_string()) continue;
    auto date = parse_birthday(birthday.get_ref<const std::string&>());
    if (!date) continue;
    Json row = Json::object();
    row["month"] = date->month;
    row["day"] = date->day;
    row["shopId"] = shop_id;
    row["contactId"] = contact_id;
    if (auto inserted = insert_row(conn, "DayTrackers", row); !inserted) return fail(inserted.error());
  }
  return {};
}

Status resync_day_trackers(DbConn& conn, const Json& payload) {
  const Json& body = field_or_null(payload, "body");
  if (!body.is_object() || !body.contains("birthdays")) return {};
  const Json& customer = field_or_null(payload, "customer");
  auto list_or_empty = [](const Json& value) { return is_value_truthy(value) ? value : Json::array(); };
  Json old_list = list_or_empty(field_or_null(customer, "birthdays"));
  Json new_list = list_or_empty(field_or_null(body, "birthdays"));
  if (old_list == new_list) return {};
  const Json& shop_id = field_or_null(customer, "shopId");
  const Json& contact_id = field_or_null(customer, "contactId");
  auto deleted =
      delete_rows(conn, "DayTrackers", {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id)});
  if (!deleted) return fail(deleted.error());
  return insert_day_trackers(conn, shop_id, contact_id, new_list.is_array() ? new_list : Json::array());
}

// ---- campaign use ----

void add_campaign_use(Json& campaign, double amount) {
  if (!campaign.is_object()) return;
  auto it = campaign.find("noUsed");
  double used = it != campaign.end() && it->is_number() ? it->get<double>() : 0.0;
  double next = amount < 0 ? std::max(used + amount, 0.0) : used + amount;
  campaign["noUsed"] = make_json_number(next);
}

Status edit_campaign_use(DbConn& conn, std::string_view shop_id, const std::function<void(Json& campaign)>& count) {
  auto written = edit_shop_list(conn, shop_id, "marketingCamps", [&](Json& camps) -> Status {
    for (Json& camp : camps) count(camp);
    return {};
  });
  if (!written) return fail(written.error());
  return {};
}

Status count_campaign_use_of_new_order(DbConn& conn, std::string_view shop_id, const Json& order) {
  std::vector<const Json*> offers;
  for (std::string_view key : {"promotionId", "birthdayId", "reminderId"}) {
    const Json& value = field_or_null(order, key);
    if (is_value_truthy(value)) offers.push_back(&value);
  }
  if (offers.empty()) return {};
  return edit_campaign_use(conn, shop_id, [&](Json& camp) {
    const Json& id = field_or_null(camp, "campId");
    bool used = std::any_of(offers.begin(), offers.end(),
                            [&](const Json* offer) { return json_values_loosely_equal(id, *offer); });
    if (used) add_campaign_use(camp, 1);
  });
}

Status release_campaign_use_of_cancelled_order(DbConn& conn, const Json& order, std::string_view shop_id,
                                               std::string_view fallback_shop_id) {
  const Json& promotion = field_or_null(order, "promotionId");
  if (!is_value_truthy(promotion)) return {};
  std::string_view shop = shop_id.empty() ? fallback_shop_id : shop_id;
  return edit_campaign_use(conn, shop, [&](Json& camp) {
    if (json_values_loosely_equal(field_or_null(camp, "campId"), promotion)) add_campaign_use(camp, -1);
  });
}

Status update_campaign_use_of_changed_order(DbConn& conn, std::string_view shop_id, const Json& old_order,
                                            const Json& new_order) {
  const Json& old_promotion = field_or_null(old_order, "promotionId");
  const Json& new_promotion = field_or_null(new_order, "promotionId");
  if (json_values_loosely_equal(old_promotion, new_promotion)) return {};
  return edit_campaign_use(conn, shop_id, [&](Json& camp) {
    const Json& id = field_or_null(camp, "campId");
    if (json_values_loosely_equal(id, old_promotion)) add_campaign_use(camp, -1);
    if (json_values_loosely_equal(id, new_promotion)) add_campaign_use(camp, 1);
  });
}

}  // namespace mirel
