/*
 * Turns product events (groups created, edited or removed) into stock vouchers that hold one line
 * and refer to the product itself. The event functions walk the payload's lists, pass over
 * products that are not the base unit, and share one timestamp across the whole call. Smaller
 * writers decide whether a change deserves a voucher and work out its figures, and the vouchers go
 * out through write_movement. The first error stops the walk, with vouchers written before it left
 * for the caller to undo.
 */
#include "modules/warehouse/product_movements.hpp"

#include <cmath>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/note_text.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// No space is put between name and label: "Shirt" with the variant Red gives "Shirt- [Red]".
std::string name_with_variant(const Json& product) {
  return json_text_integers_kept_field(product, "productName") + variant_label_of_product(product);
}

// The cost adjustment of an edited base unit; the copy takes the new cost.
Status write_cost_adjustment(DbConn& conn, Json& copy, const Json& body, const std::string& shop, const Json& employee,
                             const std::string& now) {
  const double old_cost = number_field_unreadable_nan(copy, "priceCost");
  const double new_cost = number_field_unreadable_nan(body, "priceCost");
  // No voucher when the edit gives no cost or a cost of 0, when the stored product does not track
  // stock, or when the cost stays the same.
  if (!truthy_field(body, "priceCost") || !truthy_field(copy, "enableInventory") || old_cost == new_cost) return {};
  // A cost change moves no goods, so quantity is 0 and the amount is the revaluation of the stock
  // on hand. From 100 to 120 with 5 in stock: diff 20, netAmount 100, goods in. From 120 to 100
  // the figures are the same but the type is goods out, because diff carries no sign.
  const double s = number_field_unreadable_nan(copy, "noInventory");
  const double diff = std::fabs(new_cost - old_cost);
  const std::string note = "Điều chỉnh giá vốn sản phẩm: " + json_text_integers_kept_field(copy, "productName") + " từ " +
                           format_thousands(field_or_null(copy, "priceCost")) + " thành " +
                           format_thousands(make_json_number(new_cost));
  auto written = write_product_stock_movement(
      conn, copy, shop, employee, now, new_cost - old_cost > 0 ? kGoodsIn : kGoodsOut, kActionCostAdjusted,
      ProductFigures{
          .quantity = 0, .priceCost = diff, .averagePriceCost = new_cost, .netAmount = diff * s, .noInventory = s},
      0, note);
  if (!written) return written;
  // Comes last because old_cost and the note both need the stored cost.
  copy["priceCost"] = field_or_null(body, "priceCost");
  return {};
}

// The stock adjustment of an edited base unit, at the new cost.
Status write_stock_adjustment(DbConn& conn, const Json& copy, const Json& body, const std::string& shop,
                              const Json& employee, const std::string& now) {
  const Json* given = member_of(body, "noInventory");
  // Written as a negated >= because a comparison with NaN is false; a plain < 0 would let
  // unreadable text through. A stock of 0 is accepted.
  if (given == nullptr || !(read_number_unreadable_nan(given) >= 0)) return {};  // a text that is no number stops too
  // Either side is enough, so an edit that switches tracking on can set the stock in the same
  // step.
  if (!truthy_field(copy, "enableInventory") && !truthy_field(body, "enableInventory")) return {};
  const Json& stored = field_or_null(copy, "noInventory");
  // Null on both sides is no change. With null on one side the equality test below is skipped, so
  // giving 0 to a product whose stock was null still writes a voucher.
  if (stored.is_null() && given->is_null()) return {};
  const double old_stock = read_number_unreadable_nan(stored);
  const double new_stock = read_number_unreadable_nan(given);
  if (!stored.is_null() && !given->is_null() && old_stock == new_stock) return {};
  // The edit's cost wins when it is given and not 0, else the stored one is used.
  const double cost = truthy_field(body, "priceCost") ? number_field_unreadable_nan(body, "priceCost")
                                                      : number_field_unreadable_nan(copy, "priceCost");
  // The sign goes into the type and the size into q: from 10 to 7 at cost 50 gives goods out,
  // quantity 3, netAmount 150 and noInventory 7, the stock after the change.
  const double q = std::fabs(new_stock - old_stock);
  const std::string note = "Điều chỉnh tồn kho sản phẩm: " + name_with_variant(copy) + " từ " +
                           json_text_integers_kept(stored) + " thành " +
                           json_text_integers_kept(*given);
  return write_product_stock_movement(
      conn, copy, shop, employee, now, new_stock - old_stock > 0 ? kGoodsIn : kGoodsOut, kActionStockAdjusted,
      ProductFigures{
          .quantity = q, .priceCost = cost, .averagePriceCost = cost, .netAmount = q * cost, .noInventory = new_stock},
      q, note);
}

}  // namespace

// A missing or null unitId, a list, an object, false and 0 count as the base unit. Text that does
// not read as a number gives NaN, which is not equal to 0, so such a product is not one.
bool is_base_unit_product(const Json& product) {
  const Json* unit = member_of(product, "unitId");
  if (unit == nullptr || unit->is_null() || unit->is_array() || unit->is_object()) return true;
  if (unit->is_boolean()) return !unit->get<bool>();
  return read_number_unreadable_nan(unit) == 0;
}

// Type, action, time, employee and netAmount go to both the voucher and its line, so the two
// agree. The figures are taken as given: the caller passes sizes without sign and shows the
// direction through type. no_quantity is the voucher's own total, 0 for a cost adjustment.
Status write_product_stock_movement(DbConn& conn, const Json& product, const std::string& shop_id,
                                    const Json& employee_id, const Json& time, std::int64_t type, std::int64_t action,
                                    const ProductFigures& figures, double no_quantity, const std::string& note) {
  std::vector<StockMovementLine> lines{
      StockMovementLine{.productId = clone_field_value(product, "productId"),
                        .classifyId = clone_field_value(product, "classifyId"),
                        .employeeId = employee_id,
                        .time = time,
                        .quantity = figures.quantity,
                        .priceCost = figures.priceCost,
                        .averagePriceCost = figures.averagePriceCost,
                        .netAmount = figures.netAmount,
                        .noInventory = figures.noInventory,
                        .ratioToBaseUnit = number_field_unreadable_nan(product, "ratioToBaseUnit"),
                        .type = type,
                        .action = action}};
  StockMovement movement{.shopId = shop_id,
                         .employeeId = employee_id,
                         .time = time,
                         .note = note,
                         .referFromId = clone_field_value(product, "productId"),
                         .referFromName = kReferProduct,
                         .type = type,
                         .action = action,
                         .noProduct = 1,
                         .netAmount = figures.netAmount,
                         .noQuantity = no_quantity};
  // The null contact means that the search text holds just the code and the note.
  return write_movement(conn, std::move(movement), std::move(lines), nullptr);
}

Status write_stock_opening_movement(DbConn& conn, const Json& product, const Json& time, const Json& employee_id,
                                    const std::string& shop_id) {
  // A product that does not track stock gets no opening voucher, and that counts as success.
  if (!truthy_field(product, "enableInventory")) return {};
  const double q = number_field_unreadable_nan(product, "noInventory");
  // Zero or missing stock opens nothing. The NaN test is needed as well, since a text such as
  // "abc" is truthy yet has no number in it.
  if (!truthy_field(product, "noInventory") || std::isnan(q)) return {};
  const double c = number_field_unreadable_nan(product, "priceCost");
  // The opening quantity is also the stock after it: 12 pieces at cost 5 give quantity 12,
  // noInventory 12 and netAmount 60.
  return write_product_stock_movement(
      conn, product, shop_id, employee_id, time, kGoodsIn, kActionStockOpened,
      ProductFigures{.quantity = q, .priceCost = c, .averagePriceCost = c, .netAmount = q * c, .noInventory = q}, q,
      "Tạo kho từ sản phẩm: " + name_with_variant(product));
}

// Books the remaining stock out, either because the product is removed or because tracking is
// turned off; removal picks the note and the action and leaves the figures alone. Neither tracking
// nor the base unit is tested here, so the caller has to do that first, as
// write_removed_products_movements does.
Status write_disable_inventory_movement(DbConn& conn, const Json& product, const Json& employee_id,
                                        const std::string& shop_id, const Json& time, bool removal) {
  const double n = number_field_unreadable_nan(product, "noInventory");
  const double c = number_field_unreadable_nan(product, "priceCost");
  const std::string note = (removal ? "Xóa sản phẩm: " : "Tắt quản lý tồn kho sản phẩm: ") + name_with_variant(product);
  // The line takes the stock with its sign and leaves 0 behind: 4 pieces at cost 25 give quantity
  // 4, netAmount 100 and noInventory 0.
  std::vector<StockMovementLine> lines{
      StockMovementLine{.productId = clone_field_value(product, "productId"),
                        .classifyId = clone_field_value(product, "classifyId"),
                        .employeeId = employee_id,
                        .time = time,
                        .quantity = n,
                        .priceCost = c,
                        .averagePriceCost = c,
                        .netAmount = n * c,
                        .noInventory = 0,
                        .ratioToBaseUnit = number_field_unreadable_nan(product, "ratioToBaseUnit"),
                        .type = kGoodsOut,
                        .action = removal ? kActionProductRemoved : kActionStockTrackingOff}};
  // The voucher's totals use the size of the stock. With -4 at cost 25 the line holds -4 and -100,
  // while the voucher holds 4 and 100.
  StockMovement movement{.shopId = shop_id,
                         .employeeId = employee_id,
                         .time = time,
                         .note = note,
                         .referFromId = clone_field_value(product, "productId"),
                         .referFromName = kReferProduct,
                         .type = kGoodsOut,
                         .action = removal ? kActionProductRemoved : kActionStockTrackingOff,
                         .noProduct = 1,
                         .netAmount = std::fabs(n) * c,
                         .noQuantity = std::fabs(n)};
  return write_movement(conn, std::move(movement), std::move(lines), nullptr);
}

// Shop and employee come from the payload, not from the products. A products value that is no list
// writes nothing and succeeds.
Status write_removed_products_movements(DbConn& conn, const Json& products, const Json& payload) {
  if (!products.is_array()) return {};
  const std::string shop = json_text_integers_kept_field(payload, "shopId");
  const Json employee = clone_field_value(payload, "employeeId");
  const Json now = format_now_iso();
  for (const Json& product : products) {
    if (!truthy_field(product, "enableInventory") || !is_base_unit_product(product)) continue;
    if (auto r = write_disable_inventory_movement(conn, product, employee, shop, now, true); !r) return r;
  }
  return {};
}

// New products get opening vouchers first, then each edited base unit gets up to two vouchers, one
// for cost and one for stock.
Status write_group_update_movements(DbConn& conn, const Json& payload) {
  const Json employee = clone_field_value(payload, "employeeId");
  const std::string shop = json_text_integers_kept_field(payload, "shopId");
  const std::string now = format_now_iso();
  for (const Json& product : array_field_or_empty(payload, "listNewProducts")) {
    if (!is_base_unit_product(product)) continue;
    if (auto r = write_stock_opening_movement(conn, product, now, employee, shop); !r) return r;
  }
  for (const Json& edit : array_field_or_empty(payload, "arrayProductAndBodyUpdate")) {
    const Json& product = field_or_null(edit, "product");
    if (!is_base_unit_product(product)) continue;
    const Json& body = field_or_null(edit, "body");
    // The payload is const, and write_cost_adjustment changes the product it is handed, so it
    // works on a copy.
    Json copy = product;
    // Cost goes before stock: the revaluation uses the stock from before the edit, and the stock
    // voucher then values the difference at the new cost. With cost 100 to 120 and stock 5 to 8,
    // the first has netAmount 20 * 5 = 100 and the second 3 * 120 = 360.
    if (auto r = write_cost_adjustment(conn, copy, body, shop, employee, now); !r) return r;
    if (auto r = write_stock_adjustment(conn, copy, body, shop, employee, now); !r) return r;
  }
  return {};
}

Status write_new_group_movements(DbConn& conn, const Json& payload) {
  const Json& products = array_field_or_empty(payload, "listProducts");
  // Has to come before products[0], because indexing an empty const list is undefined.
  if (products.empty()) return {};
  // The first product speaks for the whole list, so the products of one payload must share shop
  // and employee.
  const std::string shop = json_text_integers_kept_field(products[0], "shopId");
  const Json employee = clone_field_value(products[0], "employeeId");
  const Json now = format_now_iso();
  for (const Json& product : products) {
    if (!is_base_unit_product(product)) continue;
    if (auto r = write_stock_opening_movement(conn, product, now, employee, shop); !r) return r;
  }
  return {};
}

}  // namespace mirel
