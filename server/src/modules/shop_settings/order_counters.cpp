#include "modules/shop_settings/order_counters.hpp"

#include <optional>
#include <string>

#include "modules/events/sell_order.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/shop_settings/campaign_use.hpp"
#include "modules/shop_settings/counters.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The kind of an order when it is given as a number or a text; none for a
// missing value, null, a list or an object.
std::optional<double> order_kind(const Json& order) {
  const Json& kind = field_or_null(order, "kindOfOrder");
  if (kind.is_null() || kind.is_array() || kind.is_object()) return std::nullopt;
  return read_json_f64(kind);
}

// The order-state counters of a status change, in the order they are written.
struct OrderStateCounts {
  double received = 0, delivering = 0, canceled = 0, waiting = 0, rejected = 0, pre_order = 0;
  double repair_new = 0, repair_fixing = 0, repair_fixed = 0, repair_done = 0, repair_cancel = 0;
};

enum class StockStep { None, GoodsOut, GoodsBack };

// A sale order (or a repair order) leaving the state held in `sale_from`
// (`repair_from`) for the one in `sale_to` (`repair_to`); an order of
// another kind moves nothing.
void move_order(double kind, double& sale_from, double& sale_to, double& repair_from, double& repair_to) {
  if (kind == kOrderKindSale) {
    sale_from -= 1;
    sale_to += 1;
  } else if (kind == kOrderKindRepair) {
    repair_from -= 1;
    repair_to += 1;
  }
}

// The counters one order moves from status `from` to `to`, and whether its
// goods leave the stock or come back.
StockStep order_state_change(double from, double to, double kind, double sub_status, OrderStateCounts& c) {
  // A repair order in status 4 is fixed (sub-status 111) or being fixed.
  double& repair_in_work = sub_status == kRepairFixed ? c.repair_fixed : c.repair_fixing;
  if (from == kOrderWaiting && (to == kOrderConfirmed || to == kOrderRejected || to == kOrderDelivering)) {
    c.waiting -= 1;
    (to == kOrderConfirmed ? c.pre_order : to == kOrderRejected ? c.rejected : c.delivering) += 1;
    return to == kOrderDelivering ? StockStep::GoodsOut : StockStep::None;
  }
  if (from == kOrderConfirmed && to == kOrderDelivering) {
    // A new repair may already be fixed (its sub-status changed before it
    // went into repair): it enters the pair on the side it leaves by.
    move_order(kind, c.pre_order, c.delivering, c.repair_new, repair_in_work);
    return StockStep::GoodsOut;
  }
  if (from == kOrderConfirmed && to == kOrderCancelled) {
    move_order(kind, c.pre_order, c.canceled, c.repair_new, c.repair_cancel);
    return StockStep::None;
  }
  if (from == kOrderDelivering && (to == kOrderCompleted || to == kOrderCancelled)) {
    const bool done = to == kOrderCompleted;
    move_order(kind, c.delivering, done ? c.received : c.canceled, repair_in_work,
               done ? c.repair_done : c.repair_cancel);
    return done ? StockStep::None : StockStep::GoodsBack;
  }
  if (from == kOrderCompleted && to == kOrderCancelled) {
    move_order(kind, c.received, c.canceled, c.repair_done, c.repair_cancel);
    return StockStep::GoodsBack;
  }
  return StockStep::None;
}

// The stock summary of a status change whose goods move.
Result<StockSummary> stock_of_status_change(const Json& payload, StockStep step) {
  if (step == StockStep::None) return StockSummary{};
  const Json& products = field_or_null(payload, "mapProducts");
  const Json empty = Json::object();
  const Json& inventory = field_or_null(payload, "inventoryData");
  return step == StockStep::GoodsOut ? stock_summary_change(inventory, empty, products)
                                     : stock_summary_change(inventory, products, empty);
}

double one_if(bool condition) { return condition ? 1.0 : 0.0; }

// A new repair order counts in the counter of the status it starts in, so
// that a repair rung up done or already in repair is there for the moves
// that later take it out.
void count_new_repair(double status, double sub_status, OrderStateCounts& c) {
  if (status == kOrderConfirmed) c.repair_new += 1;
  if (status == kOrderDelivering) (sub_status == kRepairFixed ? c.repair_fixed : c.repair_fixing) += 1;
  if (status == kOrderCompleted) c.repair_done += 1;
  if (status == kOrderCancelled) c.repair_cancel += 1;
}

}  // namespace

Status count_merged_pre_orders(DbConn& conn, const Json& payload) {
  const Json& orders = field_or_null(payload, "listOrders");
  double merged = (orders.is_array() ? static_cast<double>(orders.size()) : 0.0) - 1;
  return increment_shop_counters(conn, shop_id_of(field_or_null(payload, "shop")),
                                 {{"noCanceledOrder", merged}, {"noPreOrder", -merged}});
}

Status count_split_pre_order(DbConn& conn, const Json& payload) {
  const std::string shop_id = shop_id_of(field_or_null(payload, "shop"));
  auto written = increment_shop_counters(conn, shop_id, {{"noCanceledOrder", 1}, {"noPreOrder", 1}});
  if (!written) return written;
  // The split order is cancelled and neither new order names its campaign.
  const Json& order = field_or_null(payload, "order");
  return release_campaign_use_of_cancelled_order(conn, order, shop_id, shop_id_of(order));
}

Status count_new_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto stock = stock_summary_change(field_or_null(payload, "inventoryData"), Json::object(),
                                    field_or_null(payload, "mapProducts"));
  if (!stock) return fail(stock.error());
  const double kind = number_field(order, "kindOfOrder");
  const double status = number_field(order, "statusOfOrder");
  const bool sale = kind == kOrderKindSale;
  OrderStateCounts repair;
  if (kind == kOrderKindRepair) count_new_repair(status, number_field(order, "subStatus"), repair);
  const std::string shop_id = shop_id_of(order);
  auto written =
      increment_shop_counters(conn, shop_id,
                              {{"noQuantityWareHouse", stock->quantity},
                               {"costWareHouse", stock->money},
                               {"noProductStocking", stock->stocking},
                               {"noProductOutOfStock", stock->out_of_stock},
                               {"noWaitingConfirmOrder", one_if(status == kOrderWaiting)},
                               {"noReceivedOrder", one_if(sale && status == kOrderCompleted)},
                               {"noDeliveringOrder", one_if(sale && status == kOrderDelivering)},
                               {"noPreOrder", one_if(sale && status == kOrderConfirmed)},
                               {"noRepairOrderNew", repair.repair_new},
                               {"noRepairOrderFixing", repair.repair_fixing},
                               {"noRepairOrderFixed", repair.repair_fixed},
                               {"noRepairOrderDone", repair.repair_done},
                               {"noRepairOrderCancel", repair.repair_cancel}});
  if (!written) return written;
  return count_campaign_use_of_new_order(conn, shop_id, order);
}

Status count_updated_sell_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  const Json& new_order = field_or_null(payload, "newOrder");
  const std::string shop_id = shop_id_of(old_order);
  const double status = number_field(new_order, "statusOfOrder");
  if (status == kOrderDelivering || status == kOrderCompleted) {
    auto written =
        apply_stock_summary_change(conn, shop_id, field_or_null(payload, "inventoryData"),
                                   field_or_null(payload, "mapOldProducts"), field_or_null(payload, "mapNewProducts"));
    if (!written) return written;
  }
  return update_campaign_use_of_changed_order(conn, shop_id, old_order, new_order);
}

Status count_sell_order_status_change(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  const double to = number_field(payload, "newStatus");
  OrderStateCounts c;
  const double from = number_field(payload, "oldStatus");
  StockStep step = order_state_change(from, to, number_field(order, "kindOfOrder"), number_field(order, "subStatus"), c);
  // A cancel takes off only what the order's birth counted: an imported
  // past sale raised no event, so the shop never counted it received.
  if (from == kOrderCompleted && is_imported_from_excel(order)) c.received = 0;
  auto stock = stock_of_status_change(payload, step);
  if (!stock) return fail(stock.error());
  auto written = increment_shop_counters(conn, shop_id_of(payload),
                                         {{"noQuantityWareHouse", stock->quantity},
                                          {"costWareHouse", stock->money},
                                          {"noProductStocking", stock->stocking},
                                          {"noProductOutOfStock", stock->out_of_stock},
                                          {"noReceivedOrder", c.received},
                                          {"noDeliveringOrder", c.delivering},
                                          {"noCanceledOrder", c.canceled},
                                          {"noWaitingConfirmOrder", c.waiting},
                                          {"noRejectOrder", c.rejected},
                                          {"noPreOrder", c.pre_order},
                                          {"noRepairOrderNew", c.repair_new},
                                          {"noRepairOrderFixing", c.repair_fixing},
                                          {"noRepairOrderFixed", c.repair_fixed},
                                          {"noRepairOrderDone", c.repair_done},
                                          {"noRepairOrderCancel", c.repair_cancel}});
  if (!written) return written;
  if (to != kOrderCancelled) return {};
  return release_campaign_use_of_cancelled_order(conn, order, shop_id_of(field_or_null(payload, "shop")),
                                                 shop_id_of(payload));
}

Status count_repair_sub_status_change(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto kind = order_kind(order);
  if (!kind || *kind != kOrderKindRepair) return {};
  // The pair counts the repairs in status 4 only (fixed with sub-status 111,
  // else fixing), so a sub-status change moves one repair between them only
  // at status 4, either way; elsewhere it moves nothing. The row is written
  // (its updatedAt) in every case.
  const bool in_repair = number_field(order, "statusOfOrder") == kOrderDelivering;
  const bool was_fixed = member_of(order, "subStatus") && number_field(order, "subStatus") == kRepairFixed;
  const bool is_fixed = number_field(payload, "newSubStatus") == kRepairFixed;
  const double d = !in_repair || was_fixed == is_fixed ? 0 : is_fixed ? 1 : -1;
  return increment_shop_counters(conn, shop_id_of(order), {{"noRepairOrderFixed", d}, {"noRepairOrderFixing", -d}});
}

Status count_deleted_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto kind = order_kind(order);
  if (!kind || *kind != kOrderKindSale) return {};
  const double status = number_field(order, "statusOfOrder");
  return increment_shop_counters(conn, shop_id_of(order),
                                 {{"noCanceledOrder", status == kOrderCancelled ? -1.0 : 0.0},
                                  {"noRejectOrder", status == kOrderRejected ? -1.0 : 0.0}});
}

Status count_new_rent_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  return count_campaign_use_of_new_order(conn, shop_id_of(order), order);
}

Status count_updated_rent_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  return update_campaign_use_of_changed_order(conn, shop_id_of(old_order), old_order,
                                              field_or_null(payload, "newOrder"));
}

Status count_cancelled_rent_order(DbConn& conn, const Json& payload) {
  return release_campaign_use_of_cancelled_order(conn, field_or_null(payload, "order"),
                                                 shop_id_of(field_or_null(payload, "shop")), shop_id_of(payload));
}

Status count_new_return_order(DbConn& conn, const Json& payload) {
  return apply_stock_summary_change(conn, shop_id_of(field_or_null(payload, "shop")),
                                    field_or_null(payload, "inventoryData"), field_or_null(payload, "mapProducts"),
                                    Json::object());
}

Status count_cancelled_return_order(DbConn& conn, const Json& payload) {
  return apply_stock_summary_change(conn, shop_id_of(field_or_null(payload, "returnOrder")),
                                    field_or_null(payload, "inventoryData"), Json::object(),
                                    field_or_null(payload, "mapProducts"));
}

}  // namespace mirel
