/*
 * Routes an event by name to the step that writes its stock vouchers. Two tables are searched in
 * turn, first kSteps and then goods_debt_steps(), and the first match decides the result. Steps
 * whose writer takes the bare payload sit in the table directly; the small functions here pick the
 * needed members out of the payload or choose a movement from a status change. The two status
 * steps also run the goods-debt cancellations, after their own movement has succeeded.
 */
#include "modules/warehouse/listener.hpp"

#include <array>
#include <utility>

#include "modules/events/contact.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/product.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/warehouse/debt_goods_movements.hpp"
#include "modules/warehouse/document_movements.hpp"
#include "modules/events/warehouse.hpp"
#include "modules/warehouse/product_movements.hpp"
#include "modules/warehouse/rent_movements.hpp"
#include "modules/warehouse/return_movements.hpp"
#include "modules/warehouse/sale_movements.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// Merge_Contacts: the merged-away contact's movements pass to the one that
// remains, in the shop of the payload only.
Status reassign_stock_contact(DbConn& conn, const Json& payload) {
  const std::string shop = json_text_integers_kept_field(payload, "shopId");
  const Json to = clone_field_value(field_or_null(payload, "toContact"), "contactId");
  const Json from = clone_field_value(field_or_null(payload, "fromContact"), "contactId");
  // contactId is stored on the voucher and on each of its lines, so both tables must change
  // together. If the second update fails, the error goes back to the caller, whose savepoint
  // covers the first.
  for (const char* table : {"WareHouses", "WareHouseLines"}) {
    auto changed = update_rows(conn, table, Json{{"contactId", to}}, {F::Eq("shopId", shop), F::Eq("contactId", from)});
    if (!changed) return fail(changed.error());
  }
  return {};
}

// A new sale is passed on whatever its status; this step makes no choice of its own.
Status on_sell_order_created(DbConn& conn, const Json& payload) {
  return write_sell_order_stock_out(conn, field_or_null(payload, "order"), field_or_null(payload, "mapProducts"),
                                    field_or_null(payload, "inventoryData"), field_or_null(payload, "customer"));
}

// Delivered or completed sale cancelled: goods back; a confirmed pre-order
// delivered: goods out, dated by the change. Then the goods-debt undos the
// payload carries (none when the keys are missing).
Status on_sell_order_status(DbConn& conn, const Json& payload) {
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  // Starts out as success, so a status change that matches neither branch writes no voucher and
  // still goes on to the goods-debt cancellations.
  Status moved;
  // Goods have left the shop only from delivering onwards. Cancelling a sale that was merely
  // confirmed therefore brings nothing back.
  if ((from == kOrderDelivering || from == kOrderCompleted) && to == kOrderCancelled) {
    moved = write_sell_cancel_movement(conn, payload);
  } else if (from == kOrderConfirmed && to == kOrderDelivering) {
    // A copy, since the payload is const and is read again by the cancellations below. The copy
    // gets the new status and the time of the change before the stock-out writer sees it.
    Json order = field_or_null(payload, "order");
    // Without this test, assigning by key would turn a missing order into an object holding just
    // these two members.
    if (order.is_object()) {
      order["statusOfOrder"] = kOrderDelivering;
      order["changeStatusTime"] = clone_field_value(payload, "time");
    }
    moved = write_sell_order_stock_out(conn, order, field_or_null(payload, "mapProducts"),
                                       field_or_null(payload, "inventoryData"), field_or_null(payload, "customer"));
  }
  // A failed movement ends the step here, so no goods-debt undo is written on top of it.
  if (!moved) return moved;
  return apply_goods_debt_cancellations(conn, payload);
}

// Only two changes move goods: ordered to completed brings them in, completed to cancelled takes
// them out again. An import cancelled while still ordered was never received, so it gets no
// voucher, but its goods-debt cancellations still run.
Status on_import_status(DbConn& conn, const Json& payload) {
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  Status moved;
  if (from == kImportStatusOrdered && to == kImportStatusCompleted) {
    moved = write_import_status_movement(conn, payload,
                                         {kImportStatusCompleted, kGoodsIn, kActionImportReceived, "Đơn nhập hàng "});
  } else if (from == kImportStatusCompleted && to == kImportStatusCancelled) {
    moved = write_import_status_movement(
        conn, payload, {kImportStatusCancelled, kGoodsOut, kActionImportCancelled, "Hủy đơn nhập hàng "});
  }
  if (!moved) return moved;
  return apply_goods_debt_cancellations(conn, payload);
}

// Creation and cancellation share one writer. The last argument tells them apart, and the document
// sits under a different key in each payload: returnImport here, returnOrder for the cancellation.
Status on_return_import(DbConn& conn, const Json& payload) {
  return write_return_import_movement(conn, payload, field_or_null(payload, "returnImport"), false);
}
Status on_return_import_cancelled(DbConn& conn, const Json& payload) {
  return write_return_import_movement(conn, payload, field_or_null(payload, "returnOrder"), true);
}
// Deleting a group and removing a classify both end as removed products. They differ only in the
// payload key that holds the list, and the whole payload goes along as well.
Status on_group_deleted(DbConn& conn, const Json& payload) {
  return write_removed_products_movements(conn, field_or_null(payload, "listProducts"), payload);
}
Status on_classify_removed(DbConn& conn, const Json& payload) {
  return write_removed_products_movements(conn, field_or_null(payload, "removedListProducts"), payload);
}
// The shop id is read from the product, not from the payload's top level, while time and employee
// come from the payload. Disabling below does the same.
Status on_inventory_enabled(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  return write_stock_opening_movement(conn, product, clone_field_value(payload, "time"), clone_field_value(payload, "employeeId"),
                                      json_text_integers_kept_field(product, "shopId"));
}
Status on_inventory_disabled(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  return write_disable_inventory_movement(conn, product, clone_field_value(payload, "employeeId"),
                                          json_text_integers_kept_field(product, "shopId"), clone_field_value(payload, "time"), false);
}

using Step = Status (*)(DbConn&, const Json&);

// Every event that moves stock, with its step (the goods-debt events in
// goods_debt_steps()); other names are ignored.
constexpr std::array<std::pair<std::string_view, Step>, 22> kSteps{{
    {kCreateSellOrder, on_sell_order_created},
    {kUpdateSellOrder, write_sell_order_edit_movements},
    {kChangeStatusSellOrder, on_sell_order_status},
    {kCreateReturnOrder, write_return_order_movement},
    {kCancelReturnOrder, write_return_cancel_movement},
    {kCreateExportOrder, write_export_order_movement},
    {kDeleteExportOrder, write_export_delete_movement},
    {kChangePriceImport, write_import_cost_change_movements},
    {kChangeStatusImportOrder, on_import_status},
    {kCreateReturnImport, on_return_import},
    {kCancelReturnImport, on_return_import_cancelled},
    {kCreateCheckInventory, write_stock_check_movements},
    {kCreateGroupProduct, write_new_group_movements},
    {kUpdateGroupProduct, write_group_update_movements},
    {kDeleteGroupProduct, on_group_deleted},
    {kRemoveClassifyProduct, on_classify_removed},
    {kEnableInventoryProduct, on_inventory_enabled},
    {kDisableInventoryProduct, on_inventory_disabled},
    {kMergeContacts, reassign_stock_contact},
    {kProcessPickupRentOrder, write_rent_pickup_movement},
    {kProcessCompleteRentOrder, write_rent_complete_movement},
    {kProcessCancelRentOrder, write_rent_cancel_movements},
}};

}  // namespace

Status on_warehouse_event(DbConn& conn, const Session&, std::string_view event, const Json& payload) {
  // A plain scan in table order. A name listed in both tables would run only its step in kSteps,
  // because the match returns at once.
  for (const auto& [name, step] : kSteps) {
    if (name == event) return step(conn, payload);
  }
  for (const auto& [name, step] : goods_debt_steps()) {
    if (name == event) return step(conn, payload);
  }
  // Reached when neither table knows the name; success is needed here, since an error would fail
  // an event that has nothing to do with stock.
  return {};
}

}  // namespace mirel
