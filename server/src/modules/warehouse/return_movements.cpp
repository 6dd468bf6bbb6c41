#include "modules/warehouse/return_movements.hpp"

#include <cmath>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/payload_reading.hpp"
#include "modules/warehouse/stock_change.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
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
    const double q = readable ? payload_number(quantity) : 0;
    if (cancel ? !(q < 0) : !(q > 0)) continue;
    const Json* product = member_of(products, key);
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    const double r = payload_number_field(*product, "ratioToBaseUnit");
    const StockChange s = read_stock_change(record);
    const double money = cancel ? std::fabs(s.changeMoney) : s.changeMoney;
    out.lines.push_back(StockMovementLine{.productId = payload_copy(*product, "productId"),
                                          .classifyId = key,
                                          .contactId = payload_copy(order, "contactId"),
                                          .employeeId = payload_copy(order, "employeeId"),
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
    out.quantity += std::fabs(q);
  }
  return out;
}

Status write_return_side(DbConn& conn, const Json& payload, bool cancel) {
  const Json& order = field_or_null(payload, "returnOrder");
  const Json time = cancel ? Json(format_now_iso()) : payload_copy(order, "time");
  MovementLines built = return_lines(payload, order, time, cancel);
  if (built.lines.empty()) return {};
  const std::string shop =
      cancel ? payload_text_field(order, "shopId") : payload_text_field(field_or_null(payload, "shop"), "shopId");
  StockMovement movement{
      .shopId = shop,
      .employeeId = payload_copy(order, "employeeId"),
      .contactId = payload_copy(order, "contactId"),
      .time = time,
      .note = (cancel ? "Xuất kho khi hủy đơn trả hàng " : "Nhập lại kho khi trả hàng, mã đơn trả hàng ") +
              order_code_for_warehouse(order),
      .referFromId = payload_copy(order, "orderId"),
      .referFromName = kReferReturnOrder,
      .type = cancel ? kGoodsOut : kGoodsIn,
      .action = cancel ? kActionReturnOrderCancelled : kActionReturnOrder,
      .noProduct = static_cast<double>(built.lines.size()),
      .netAmount = built.netAmount,
      .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), payload_copy(order, "Contact"));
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
  const Json employee = payload_copy(payload, "employeeId");
  const Json time = payload_copy(payload, "time");
  MovementLines built;
  for (const Json& line : array_field_or_empty(order, "ExportLines")) {
    const Json* product = member_of(products, payload_text_field(line, "productId"));
    if (product == nullptr || product->is_null()) continue;
    const Json* record = member_of(records, payload_text_field(*product, "classifyId"));
    if (record == nullptr || record->is_null()) continue;
    const double r = payload_number_field(*product, "ratioToBaseUnit");
    const StockChange s = read_stock_change(*record);
    const double q = payload_number_field(line, "quantity");
    const double net = payload_number_field(line, "netAmount");
    built.lines.push_back(StockMovementLine{.productId = payload_copy(*product, "productId"),
                                            .classifyId = payload_copy(*product, "classifyId"),
                                            .employeeId = employee,
                                            .time = time,
                                            .quantity = q,
                                            .priceCost = payload_number_field(line, "priceCost"),
                                            .averagePriceCost = s.priceCostAfter * r,
                                            .netAmount = net,
                                            .noInventory = s.noInventoryAfter / r,
                                            .ratioToBaseUnit = r,
                                            .type = kGoodsIn,
                                            .action = kActionGoodsBack});
    built.netAmount += net;
    built.quantity += q;
  }
  if (built.lines.empty()) return {};
  StockMovement movement{.shopId = payload_text_field(payload, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = "Xóa phiếu xuất " + payload_text_field(order, "warehouseCode"),
                         .referFromId = payload_copy(order, "orderId"),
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
  const Json employee = payload_copy(return_document, "employeeId");
  const Json time = payload_copy(return_document, "time");
  std::vector<StockMovementLine> lines;
  for (const Json& line : array_field_or_empty(return_document, "ImportLines")) {
    const Json* product = member_of(products, payload_text_field(line, "productId"));
    if (product == nullptr || product->is_null() || !truthy_field(*product, "enableInventory")) continue;
    lines.push_back(import_document_line(line, *product, classifies,
                                         LineContext{.type = type,
                                                     .action = action,
                                                     .employeeId = employee,
                                                     .contactId = payload_copy(customer, "contactId"),
                                                     .time = time}));
  }
  StockMovement movement{
      .shopId = payload_text_field(return_document, "shopId"),
      .employeeId = employee,
      .contactId = payload_copy(return_document, "contactId"),
      .time = time,
      .note = (cancel ? "Hủy trả hàng nhập " : "Trả hàng nhập ") + payload_text_field(return_document, "warehouseCode"),
      .referFromId = payload_copy(return_document, "orderId"),
      .referFromName = kReferReturnImport,
      .type = type,
      .action = action,
      .noProduct = payload_number_field(return_document, "noProduct"),
      .netAmount = payload_number_field(return_document, "netAmount"),
      .noQuantity = payload_number_field(return_document, "noQuantity")};
  return write_movement(conn, std::move(movement), std::move(lines), customer);
}

}  // namespace mirel
