#include "modules/warehouse/sale_movements.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// Per product key: its classify, ratio and cost (the last occurrence wins),
// and the quantities of sold products and of ingredients in first-seen order.
struct OrderLineTotals {
  struct Seen {
    Json classifyId;
    double ratio = 0;
    double cost = 0;
  };
  std::unordered_map<std::string, Seen> seen;
  std::vector<std::pair<std::string, double>> sold;
  std::vector<std::pair<std::string, double>> ingredients;

  void record(const std::string& key, const Json& item) {
    seen[key] = Seen{clone_field_value(item, "classifyId"), number_field_unreadable_nan(item, "ratioToBaseUnit"),
                     number_field_unreadable_nan(item, "priceCost")};
  }
  static void add(std::vector<std::pair<std::string, double>>& list, const std::string& key, double q) {
    for (auto& entry : list) {
      if (entry.first == key) {
        entry.second = quantity_sum(entry.second, q);
        return;
      }
    }
    list.emplace_back(key, q);
  }
};

void add_ingredients(OrderLineTotals& totals, const Json& line, double q) {
  const Json* map = member_of(line, "ingredientsMap");
  if (map == nullptr || !map->is_object()) return;
  for (auto it = map->begin(); it != map->end(); ++it) {
    const Json& g = it.value();
    totals.record(it.key(), g);
    const double z = number_field_unreadable_nan(g, "quantity") * q;
    OrderLineTotals::add(totals.ingredients, it.key(), z);
    const Json* parts = member_of(g, "ingredients");
    if (parts == nullptr || !parts->is_object()) continue;
    for (auto p = parts->begin(); p != parts->end(); ++p) {
      totals.record(p.key(), p.value());
      OrderLineTotals::add(totals.ingredients, p.key(), number_field_unreadable_nan(p.value(), "quantity") * z);
    }
  }
}

std::int64_t status_of(const Json& order) {
  return order.is_object() ? integer_field(order, "statusOfOrder") : 0;
}

}  // namespace

MovementLines build_order_movement_lines(const Json& sell_lines, const Json& products, const Json& inventory_data,
                                         bool stock_in, const Json& employee_id, const Json& contact_id,
                                         const Json& time) {
  OrderLineTotals totals;
  if (sell_lines.is_array()) {
    for (const Json& line : sell_lines) {
      const std::string key = json_text_integers_kept_field(line, "productId");
      const double q = number_field_unreadable_nan(line, "quantity");
      totals.record(key, line);
      OrderLineTotals::add(totals.sold, key, q);
      add_ingredients(totals, line, q);
    }
  }
  const Json base = base_unit_products_by_classify_in_warehouse(products);
  MovementLines out;
  auto append = [&](const std::vector<std::pair<std::string, double>>& list, std::int64_t action) {
    for (const auto& [key, q] : list) {
      const auto& seen = totals.seen[key];
      const std::string classify = json_text_integers_kept(seen.classifyId);
      const Json* product = member_of(base, classify);
      const Json* record = member_of(inventory_data, classify);
      if (product == nullptr || !truthy_field(*product, "enableInventory") || record == nullptr) continue;
      const StockChange change = read_stock_change(*record);
      out.lines.push_back(StockMovementLine{.productId = key,
                                            .classifyId = seen.classifyId,
                                            .contactId = contact_id,
                                            .employeeId = employee_id,
                                            .time = time,
                                            .quantity = q,
                                            .priceCost = seen.cost,
                                            .averagePriceCost = seen.ratio * change.priceCostAfter,
                                            .netAmount = seen.cost * q,
                                            .noInventory = change.noInventoryAfter / seen.ratio,
                                            .ratioToBaseUnit = seen.ratio,
                                            .type = stock_in ? kGoodsIn : kGoodsOut,
                                            .action = action});
      out.netAmount += seen.cost * q;
      out.quantity = quantity_sum(out.quantity, q);
    }
  };
  append(totals.sold, stock_in ? kActionGoodsBack : kActionSale);
  append(totals.ingredients, stock_in ? kActionGoodsBackIngredient : kActionSaleIngredient);
  return out;
}

Status write_sell_order_stock_out(DbConn& conn, const Json& order, const Json& products, const Json& inventory_data,
                                  const Json& customer) {
  const std::int64_t status = status_of(order);
  if (status != 4 && status != 5) return {};
  const Json employee = clone_field_value(order, "employeeId");
  const Json* changed = member_of(order, "changeStatusTime");
  const Json time = is_json_truthy(changed) ? *changed : clone_field_value(order, "time");
  const Json contact = customer.is_object() ? clone_field_value(customer, "contactId") : Json(nullptr);
  MovementLines built = build_order_movement_lines(field_or_null(order, "SellLines"), products, inventory_data, false,
                                                   employee, contact, time);
  if (built.lines.empty()) return {};
  StockMovement movement{.shopId = json_text_integers_kept_field(order, "shopId"),
                         .employeeId = employee,
                         .contactId = contact,
                         .time = time,
                         .note = "Đơn hàng " + order_code_for_warehouse(order),
                         .referFromId = clone_field_value(order, "orderId"),
                         .referFromName = kReferSellOrder,
                         .type = kGoodsOut,
                         .action = kActionSale,
                         .noProduct = count_movement_products(built.lines),
                         .netAmount = built.netAmount,
                         .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), customer);
}

Status write_sell_order_edit_movements(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  const Json& new_order = field_or_null(payload, "newOrder");
  const std::int64_t status = status_of(old_order);
  if (status != 4 && status != 5) return {};
  const Json old_products = products_by_classify(field_or_null(payload, "mapOldProducts"));
  const Json new_products = products_by_classify(field_or_null(payload, "mapNewProducts"));
  const Json time = clone_field_value(payload, "time");
  MovementLines in, out;
  for (const auto& [key, record] : list_stock_change_entries(field_or_null(payload, "inventoryData"))) {
    const StockChange s = read_stock_change(record);
    const double v = s.changeQuantity;
    if (!(v > 0) && !(v < 0)) continue;
    const Json* product = member_of(v > 0 ? old_products : new_products, key);
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    const double r = number_field_unreadable_nan(*product, "ratioToBaseUnit");
    MovementLines& side = v > 0 ? in : out;
    side.lines.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                           .classifyId = key,
                                           .contactId = clone_field_value(new_order, "contactId"),
                                           .employeeId = clone_field_value(new_order, "employeeId"),
                                           .time = time,
                                           .quantity = std::fabs(v) / r,
                                           .priceCost = (v > 0 ? s.priceCostInSellOrder : s.priceCostAfter) * r,
                                           .averagePriceCost = s.priceCostAfter * r,
                                           .netAmount = v > 0 ? s.changeMoney : std::fabs(s.changeMoney),
                                           .noInventory = s.noInventoryAfter / r,
                                           .ratioToBaseUnit = r,
                                           .type = v > 0 ? kGoodsIn : kGoodsOut,
                                           .action = v > 0 ? kActionSaleEdited : kActionSaleEditedOut});
    side.netAmount += v > 0 ? s.changeMoney : std::fabs(s.changeMoney);
    side.quantity = quantity_sum(side.quantity, std::fabs(v));
  }
  const std::string code = order_code_for_warehouse(old_order);
  auto voucher = [&](MovementLines& side, bool goods_in) {
    return StockMovement{
        .shopId = json_text_integers_kept_field(old_order, "shopId"),
        .employeeId = clone_field_value(old_order, "employeeId"),
        .contactId = clone_field_value(old_order, "contactId"),
        .time = time,
        .note = (goods_in ? "Nhập lại kho khi chỉnh sửa đơn bán " : "Xuất kho khi chỉnh sửa đơn bán ") + code,
        .referFromId = clone_field_value(new_order, "orderId"),
        .referFromName = kReferSellOrder,
        .type = goods_in ? kGoodsIn : kGoodsOut,
        .action = kActionSaleEdited,
        .noProduct = static_cast<double>(side.lines.size()),
        .netAmount = side.netAmount,
        .noQuantity = side.quantity};
  };
  if (!in.lines.empty()) {
    StockMovement header = voucher(in, true);  // before the lines are moved away
    auto written = write_movement(conn, std::move(header), std::move(in.lines), clone_field_value(old_order, "Contact"));
    if (!written) return written;
  }
  if (out.lines.empty()) return {};
  StockMovement header = voucher(out, false);
  return write_movement(conn, std::move(header), std::move(out.lines), clone_field_value(new_order, "Contact"));
}

Status write_sell_cancel_movement(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  const Json& contact = field_or_null(order, "Contact");
  const Json contact_id = clone_field_value(contact, "contactId");
  const Json employee = clone_field_value(payload, "employeeId");
  const Json time = clone_field_value(payload, "time");
  MovementLines built =
      build_order_movement_lines(field_or_null(order, "SellLines"), field_or_null(payload, "mapProducts"),
                                 field_or_null(payload, "inventoryData"), true, employee, contact_id, time);
  if (built.lines.empty()) return {};
  StockMovement movement{.shopId = json_text_integers_kept_field(payload, "shopId"),
                         .employeeId = employee,
                         .contactId = contact_id,
                         .time = time,
                         .note = "Hủy đơn hàng " + order_code_for_warehouse(order),
                         .referFromId = clone_field_value(order, "orderId"),
                         .referFromName = kReferSellOrder,
                         .type = kGoodsIn,
                         .action = kActionGoodsBack,
                         .noProduct = count_movement_products(built.lines),
                         .netAmount = built.netAmount,
                         .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), contact);
}

}  // namespace mirel
