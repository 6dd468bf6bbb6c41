#include "modules/warehouse/return_movements.hpp"

#include <cmath>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/stock_change.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "text/time.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// The return's records of one direction as lines: goods back in at the
// record's own cost, or (cancel) goods out at the new average cost.
MovementLines return_lines(const Json& payload, const Json& order, const Json& time, bool cancel) {
  const Json products = products_by_classify(field_or_null(payload, "mapProducts"));
  MovementLines out;
  for (const auto& [key, record] : list_stock_change_entries(field_or_null(payload, "inventoryData"))) {
    const Json* quantity = member_of(record, kChangeQuantity);
    const bool readable = quantity != nullptr && (quantity->is_number() || quantity->is_string() ||
                                                  (!cancel && quantity->is_boolean() && quantity->get<bool>()));
    const double q = readable ? read_number_unreadable_nan(quantity) : 0;
    if (cancel ? !(q < 0) : !(q > 0)) continue;
    const Json* product = member_of(products, key);
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    const double r = number_field_unreadable_nan(*product, "ratioToBaseUnit");
    const StockChange s = read_stock_change(record);
    const double money = cancel ? std::fabs(s.changeMoney) : s.changeMoney;
    out.lines.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                          .classifyId = key,
                                          .contactId = clone_field_value(order, "contactId"),
                                          .employeeId = clone_field_value(order, "employeeId"),
                                          .time = time,
                                          .quantity = std::fabs(q) / r,
                                          .priceCost = (cancel ? s.priceCostAfter : s.priceCostWareHouse) * r,
                                          .averagePriceCost = s.priceCostAfter * r,
                                          .netAmount = money,
                                          .noInventory = s.noInventoryAfter / r,
                                          .ratioToBaseUnit = r,
                                          .type = cancel ? kGoodsOut : kGoodsIn,
                                          .action = cancel ? kActionReturnOrderCancelled : kActionReturnOrder});
    out.netAmount += money;
    out.quantity = quantity_sum(out.quantity, std::fabs(q));
  }
  return out;
}

Status write_return_side(DbConn& conn, const Json& payload, bool cancel) {
  const Json& order = field_or_null(payload, "returnOrder");
  const Json time = cancel ? Json(format_now_iso()) : clone_field_value(order, "time");
  MovementLines built = return_lines(payload, order, time, cancel);
  if (built.lines.empty()) return {};
  const std::string shop =
      cancel ? json_text_integers_kept_field(order, "shopId") : json_text_integers_kept_field(field_or_null(payload, "shop"), "shopId");
  StockMovement movement{
      .shopId = shop,
      .employeeId = clone_field_value(order, "employeeId"),
      .contactId = clone_field_value(order, "contactId"),
      .time = time,
      .note = (cancel ? "Xuất kho khi hủy đơn trả hàng " : "Nhập lại kho khi trả hàng, mã đơn trả hàng ") +
              order_code_for_warehouse(order),
      .referFromId = clone_field_value(order, "orderId"),
      .referFromName = kReferReturnOrder,
      .type = cancel ? kGoodsOut : kGoodsIn,
      .action = cancel ? kActionReturnOrderCancelled : kActionReturnOrder,
      .noProduct = static_cast<double>(built.lines.size()),
      .netAmount = built.netAmount,
      .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), clone_field_value(order, "Contact"));
}

}  // namespace

Status write_return_order_movement(DbConn& conn, const Json& payload) {
  return write_return_side(conn, payload, false);
}

Status write_return_cancel_movement(DbConn& conn, const Json& payload) {
  return write_return_side(conn, payload, true);
}

Status write_export_delete_movement(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "exportOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& records = field_or_null(payload, "inventoryData");
  const Json employee = clone_field_value(payload, "employeeId");
  const Json time = clone_field_value(payload, "time");
  MovementLines built;
  for (const Json& line : array_field_or_empty(order, "ExportLines")) {
    const Json* product = member_of(products, json_text_integers_kept_field(line, "productId"));
    if (product == nullptr || product->is_null()) continue;
    const Json* record = member_of(records, json_text_integers_kept_field(*product, "classifyId"));
    if (record == nullptr || record->is_null()) continue;
    const double r = number_field_unreadable_nan(*product, "ratioToBaseUnit");
    const StockChange s = read_stock_change(*record);
    const double q = number_field_unreadable_nan(line, "quantity");
    const double net = number_field_unreadable_nan(line, "netAmount");
    built.lines.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                            .classifyId = clone_field_value(*product, "classifyId"),
                                            .employeeId = employee,
                                            .time = time,
                                            .quantity = q,
                                            .priceCost = number_field_unreadable_nan(line, "priceCost"),
                                            .averagePriceCost = s.priceCostAfter * r,
                                            .netAmount = net,
                                            .noInventory = s.noInventoryAfter / r,
                                            .ratioToBaseUnit = r,
                                            .type = kGoodsIn,
                                            .action = kActionGoodsBack});
    built.netAmount += net;
    built.quantity = quantity_sum(built.quantity, q);
  }
  if (built.lines.empty()) return {};
  StockMovement movement{.shopId = json_text_integers_kept_field(payload, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = "Xóa phiếu xuất " + json_text_integers_kept_field(order, "warehouseCode"),
                         .referFromId = clone_field_value(order, "orderId"),
                         .referFromName = kReferExportOrder,
                         .type = kGoodsIn,
                         .action = kActionGoodsBack,
                         .noProduct = count_movement_products(built.lines),
                         .netAmount = built.netAmount,
                         .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), nullptr);
}

Status write_return_import_movement(DbConn& conn, const Json& payload, const Json& return_document, bool cancel) {
  const std::int64_t type = cancel ? kGoodsIn : kGoodsOut;
  const std::int64_t action = cancel ? kActionReturnImportCancelled : kActionReturnImport;
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "inventoryData");
  const Json& customer = field_or_null(payload, "customer");
  const Json employee = clone_field_value(return_document, "employeeId");
  const Json time = clone_field_value(return_document, "time");
  std::vector<StockMovementLine> lines;
  for (const Json& line : array_field_or_empty(return_document, "ImportLines")) {
    const Json* product = member_of(products, json_text_integers_kept_field(line, "productId"));
    if (product == nullptr || product->is_null() || !truthy_field(*product, "enableInventory")) continue;
    lines.push_back(import_document_line(line, *product, classifies,
                                         LineContext{.type = type,
                                                     .action = action,
                                                     .employeeId = employee,
                                                     .contactId = clone_field_value(customer, "contactId"),
                                                     .time = time}));
  }
  StockMovement movement{
      .shopId = json_text_integers_kept_field(return_document, "shopId"),
      .employeeId = employee,
      .contactId = clone_field_value(return_document, "contactId"),
      .time = time,
      .note = (cancel ? "Hủy trả hàng nhập " : "Trả hàng nhập ") + json_text_integers_kept_field(return_document, "warehouseCode"),
      .referFromId = clone_field_value(return_document, "orderId"),
      .referFromName = kReferReturnImport,
      .type = type,
      .action = action,
      .noProduct = number_field_unreadable_nan(return_document, "noProduct"),
      .netAmount = number_field_unreadable_nan(return_document, "netAmount"),
      .noQuantity = number_field_unreadable_nan(return_document, "noQuantity")};
  return write_movement(conn, std::move(movement), std::move(lines), customer);
}

}  // namespace mirel
