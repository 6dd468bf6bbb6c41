#include "modules/warehouse/rent_movements.hpp"

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "text/json_fields.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

StockMovement rent_header(const Json& payload_or_rent_order, std::string shop, const LineContext& context,
                          std::string note, const MovementLines& built, double quantity) {
  return StockMovement{.shopId = std::move(shop),
                       .employeeId = context.employeeId,
                       .contactId = context.contactId,
                       .time = context.time,
                       .note = std::move(note),
                       .referFromId = clone_field_value(payload_or_rent_order, "orderId"),
                       .referFromName = kReferSellOrder,
                       .type = context.type,
                       .action = context.action,
                       .noProduct = count_movement_products(built.lines),
                       .netAmount = built.netAmount,
                       .noQuantity = quantity};
}

double sum_quantities(const MovementLines& built) {
  double total = 0;
  for (const auto& line : built.lines) total += line.quantity;
  return total;
}

RentReturn rent_return_of(const Json& payload, std::int64_t action) {
  return RentReturn{.order = field_or_null(payload, "order"),
                    .products = field_or_null(payload, "mapProducts"),
                    .shopId = json_text_integers_kept_field(payload, "shopId"),
                    .employeeId = clone_field_value(payload, "employeeId"),
                    .time = clone_field_value(payload, "time"),
                    .action = action};
}

}  // namespace

Status write_rent_pickup_movement(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  const Json& customer = field_or_null(payload, "customer");
  const LineContext context{.type = kGoodsOut,
                            .action = kActionRentPickup,
                            .employeeId = clone_field_value(payload, "employeeId"),
                            .contactId = customer.is_object() ? clone_field_value(customer, "contactId") : Json(nullptr),
                            .time = clone_field_value(payload, "time")};
  MovementLines built = build_stock_movement_lines(list_stock_change_entries(field_or_null(payload, "inventoryData")),
                                                   field_or_null(payload, "mapProducts"), context, true);
  if (built.lines.empty()) return {};
  StockMovement header = rent_header(order, json_text_integers_kept_field(payload, "shopId"), context,
                                     "Đơn hàng " + order_code_for_warehouse(order), built, built.quantity);
  return write_movement(conn, std::move(header), std::move(built.lines), customer);
}

Status write_rent_return_movement(DbConn& conn, const RentReturn& rent, const StockChangeEntries& entries) {
  const Json& customer = field_or_null(rent.order, "Contact");
  const LineContext context{.type = kGoodsIn,
                            .action = rent.action,
                            .employeeId = rent.employeeId,
                            .contactId = clone_field_value(customer, "contactId"),
                            .time = rent.time};
  MovementLines built = build_stock_movement_lines(entries, rent.products, context, false);
  if (built.lines.empty()) return {};
  const char* note = rent.action == kActionRentCancelled ? "Hủy đơn hàng cho thuê " : "Hoàn thành đơn hàng cho thuê ";
  StockMovement header = rent_header(rent.order, rent.shopId, context, note + order_code_for_warehouse(rent.order),
                                     built, sum_quantities(built));
  return write_movement(conn, std::move(header), std::move(built.lines), customer);
}

Status write_rent_cancel_movements(DbConn& conn, const Json& payload) {
  const RentReturn rent = rent_return_of(payload, kActionRentCancelled);
  const StockChangeEntries entries = list_stock_change_entries(field_or_null(payload, "inventoryData"));
  const std::int64_t status = integer_field(rent.order, "statusOfOrder");
  if (status == 4) return write_rent_return_movement(conn, rent, entries);
  if (status != 5) return {};
  if (auto r = write_rent_return_movement(conn, rent, next_entry_with_quantity_increase(entries)); !r) return r;
  const StockChangeEntries falls = next_entry_with_quantity_decrease(entries);
  if (falls.empty()) return {};
  const Json& contact = field_or_null(rent.order, "Contact");
  const LineContext context{.type = kGoodsOut,
                            .action = kActionRentCancelled,
                            .employeeId = rent.employeeId,
                            .contactId = clone_field_value(contact, "contactId"),
                            .time = rent.time};
  MovementLines built = build_stock_movement_lines(falls, rent.products, context, true);
  if (built.lines.empty()) return {};
  StockMovement header =
      rent_header(rent.order, rent.shopId, context, "Hủy đơn hàng cho thuê " + order_code_for_warehouse(rent.order),
                  built, sum_quantities(built));
  return write_movement(conn, std::move(header), std::move(built.lines), contact);
}

Status write_rent_complete_movement(DbConn& conn, const Json& payload) {
  return write_rent_return_movement(conn, rent_return_of(payload, kActionRentCompleted),
                                    list_stock_change_entries(field_or_null(payload, "inventoryData")));
}

}  // namespace mirel
