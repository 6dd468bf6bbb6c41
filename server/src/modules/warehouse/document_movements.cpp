#include "modules/warehouse/document_movements.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/payload_reading.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// The product a line names in the payload's product map, or nullptr.
const Json* line_product(const Json& products, const Json& line) {
  const Json* product = member_of(products, payload_text_field(line, "productId"));
  return product == nullptr || product->is_null() ? nullptr : product;
}

// The stock-check voucher of one group (found or missing goods).
Status write_check_group(DbConn& conn, const Json& check, const Json& products, const std::vector<Json>& group,
                         std::int64_t type) {
  if (group.empty()) return {};
  const Json employee = payload_copy(check, "employeeId");
  const Json time = payload_copy(check, "changeStatusTime");
  MovementLines built;
  for (const Json& line : group) {
    const Json* product = line_product(products, line);
    if (product == nullptr) continue;
    const double counted = payload_number_field(line, "quantity");
    const double d = std::fabs(counted - payload_number_field(line, "appInventory"));
    const double cost = payload_number_field(*product, "priceCost");
    built.lines.push_back(StockMovementLine{.productId = payload_copy(*product, "productId"),
                                            .classifyId = payload_copy(*product, "classifyId"),
                                            .employeeId = employee,
                                            .time = time,
                                            .quantity = d,
                                            .priceCost = cost,
                                            .averagePriceCost = cost,
                                            .netAmount = cost * d,
                                            .noInventory = counted,
                                            .ratioToBaseUnit = payload_number_field(*product, "ratioToBaseUnit"),
                                            .type = type,
                                            .action = kActionStockCheck});
    built.netAmount += cost * d;
    built.quantity += d;
  }
  StockMovement movement{.shopId = payload_text_field(check, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = "Kiểm kho " + payload_text_field(check, "checkCode"),
                         .referFromId = payload_copy(check, "checkId"),
                         .referFromName = kReferCheckInventory,
                         .type = type,
                         .action = kActionStockCheck,
                         .noProduct = static_cast<double>(group.size()),
                         .netAmount = built.netAmount,
                         .noQuantity = built.quantity};
  return write_movement(conn, std::move(movement), std::move(built.lines), nullptr);
}

// The price-change voucher of one group (rises or falls).
Status write_cost_group(DbConn& conn, const Json& payload, const std::vector<std::pair<std::string, Json>>& group,
                        std::int64_t type, const std::string& now) {
  if (group.empty()) return {};
  const Json& old_import = field_or_null(payload, "oldImport");
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  const Json employee = payload_copy(payload, "employeeId");
  MovementLines built;
  for (const auto& [key, product] : group) {
    const Json& change = field_or_null(changes, key);
    const double cm = std::fabs(payload_number_field(change, "changeMoney"));
    const double inv = payload_number_field(product, "noInventory");
    const double r = payload_number_field(product, "ratioToBaseUnit");
    built.lines.push_back(StockMovementLine{.productId = payload_copy(product, "productId"),
                                            .classifyId = payload_copy(product, "classifyId"),
                                            .employeeId = employee,
                                            .time = now,
                                            .quantity = 0,
                                            .priceCost = cm / inv,
                                            .averagePriceCost = payload_number_field(change, "newPriceCost") * r,
                                            .netAmount = cm,
                                            .noInventory = inv,
                                            .ratioToBaseUnit = r,
                                            .type = type,
                                            .action = kActionImportCostChanged});
    built.netAmount += cm;
  }
  StockMovement movement{.shopId = payload_text_field(old_import, "shopId"),
                         .employeeId = employee,
                         .time = now,
                         .note = "Thay đổi giá nhập hàng của đơn " + payload_text_field(old_import, "warehouseCode"),
                         .referFromId = payload_copy(old_import, "orderId"),
                         .referFromName = kReferImportOrder,
                         .type = type,
                         .action = kActionImportCostChanged,
                         .noProduct = static_cast<double>(group.size()),
                         .netAmount = built.netAmount,
                         .noQuantity = 0};
  return write_movement(conn, std::move(movement), std::move(built.lines), nullptr);
}

}  // namespace

Status write_export_order_movement(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "exportOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& lines = array_field_or_empty(order, "ExportLines");
  const Json employee = payload_copy(order, "employeeId");
  const Json time = payload_copy(order, "time");
  double quantity = 0;
  std::vector<StockMovementLine> written;
  for (const Json& line : lines) {
    const double q = payload_number_field(line, "quantity");
    quantity += q;
    const Json* product = line_product(products, line);
    if (product == nullptr) continue;
    const double ratio = payload_number_field(*product, "ratioToBaseUnit");
    const Json& cls = field_or_null(classifies, payload_text_field(*product, "classifyId"));
    const double cost = payload_number_field(*product, "priceCost");
    written.push_back(StockMovementLine{.productId = payload_copy(*product, "productId"),
                                        .classifyId = payload_copy(*product, "classifyId"),
                                        .employeeId = employee,
                                        .time = time,
                                        .quantity = q,
                                        .priceCost = cost,
                                        .averagePriceCost = ratio * payload_number_field(cls, "priceCost"),
                                        .netAmount = cost * q,
                                        .noInventory = payload_number_field(cls, "noInventory") / ratio,
                                        .ratioToBaseUnit = ratio,
                                        .type = kGoodsOut,
                                        .action = kActionExportOrder});
  }
  StockMovement movement{.shopId = payload_text_field(order, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = payload_copy(order, "note"),
                         .referFromId = payload_copy(order, "orderId"),
                         .referFromName = kReferExportOrder,
                         .type = kGoodsOut,
                         .action = kActionExportOrder,
                         .noProduct = static_cast<double>(lines.size()),
                         .netAmount = payload_number_field(order, "netAmount"),
                         .noQuantity = quantity};
  return write_movement(conn, std::move(movement), std::move(written), nullptr);
}

Status write_stock_check_movements(DbConn& conn, const Json& payload) {
  const Json& check = field_or_null(payload, "checkInventory");
  if (payload_integer(member_of(check, "status")) != kCheckInventoryCompleted) return {};
  const Json& lines = field_or_null(check, "lines");
  const Json& products = field_or_null(payload, "mapProducts");
  if (auto r = write_check_group(conn, check, products, next_line_counted_above_app_inventory(lines), kGoodsIn); !r)
    return r;
  return write_check_group(conn, check, products, next_line_counted_below_app_inventory(lines), kGoodsOut);
}

Status write_import_cost_change_movements(DbConn& conn, const Json& payload) {
  const Json base = base_unit_products_by_classify_in_warehouse(field_or_null(payload, "mapProducts"));
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  const std::string now = format_now_iso();
  if (auto r = write_cost_group(conn, payload, next_key_with_money_increase(base, changes), kGoodsIn, now); !r)
    return r;
  return write_cost_group(conn, payload, next_key_with_money_decrease(base, changes), kGoodsOut, now);
}

Status write_import_status_movement(DbConn& conn, const Json& payload, const ImportStatusMovement& kind) {
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& customer = field_or_null(payload, "customer");
  const Json time = payload_copy(field_or_null(order, "trackingTime"), std::to_string(kind.status).c_str());
  const Json employee = payload_copy(payload, "employeeId");
  std::vector<StockMovementLine> lines;
  for (const Json& line : array_field_or_empty(order, "ImportLines")) {
    const Json* product = line_product(products, line);
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    lines.push_back(import_document_line(line, *product, classifies,
                                         LineContext{.type = kind.type,
                                                     .action = kind.action,
                                                     .employeeId = employee,
                                                     .contactId = payload_copy(customer, "contactId"),
                                                     .time = time}));
  }
  if (lines.empty()) return {};
  StockMovement movement{.shopId = payload_text_field(payload, "shopId"),
                         .employeeId = employee,
                         .contactId = payload_copy(order, "contactId"),
                         .time = time,
                         .note = std::string(kind.note_prefix) + payload_text_field(order, "warehouseCode"),
                         .referFromId = payload_copy(order, "orderId"),
                         .referFromName = kReferImportOrder,
                         .type = kind.type,
                         .action = kind.action,
                         .noProduct = payload_number_field(order, "noProduct"),
                         .netAmount = payload_number_field(order, "netAmount"),
                         .noQuantity = payload_number_field(order, "noQuantity")};
  return write_movement(conn, std::move(movement), std::move(lines), customer);
}

}  // namespace mirel
