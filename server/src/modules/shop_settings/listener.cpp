#include "modules/shop_settings/listener.hpp"

#include <string>
#include <unordered_map>

#include "modules/shop_settings/counters.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

using namespace counters;

// ---- contacts ----

Status on_create_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  const Json& body = field_or_null(payload, "body");
  CounterAmounts amounts;
  if (truthy_field(customer, "isCustomer")) amounts.emplace_back("noCustomer", 1);
  if (truthy_field(customer, "isSupplier")) amounts.emplace_back("noSupplier", 1);
  double debt = number_field(body, "oldDebtAmount");
  double debt_type = number_field(body, "oldDebtType");
  if (debt > 0 && (debt_type == 1 || debt_type == -1)) {
    bool from_buyer = debt_type == 1;
    amounts.emplace_back("debtFromBuyer", from_buyer ? debt : 0);
    amounts.emplace_back("debtFromSeller", from_buyer ? 0 : debt);
    amounts.emplace_back("noDebtFromSeller", from_buyer ? 0 : 1);
    amounts.emplace_back("noDebtFromBuyer", from_buyer ? 1 : 0);
    amounts.emplace_back("totalNoDebtFromBuyer", from_buyer ? 1 : 0);
    amounts.emplace_back("totalNoDebtFromSeller", from_buyer ? 0 : 1);
  }
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  const Json& birthdays = field_or_null(customer, "birthdays");
  return insert_day_trackers(conn, field_or_null(customer, "shopId"), field_or_null(customer, "contactId"),
                             birthdays.is_array() ? birthdays : Json::array());
}

Status on_update_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  const Json& body = field_or_null(payload, "body");
  // Only a real boolean in the body changes a role.
  auto set_to = [&](std::string_view key, bool value) {
    const Json& flag = field_or_null(body, key);
    return flag.is_boolean() && flag.get<bool>() == value;
  };
  bool customer_before = truthy_field(customer, "isCustomer");
  bool supplier_before = truthy_field(customer, "isSupplier");
  CounterAmounts amounts;
  if (customer_before && set_to("isCustomer", false)) amounts.emplace_back("noCustomer", -1);
  if (supplier_before && set_to("isSupplier", false)) amounts.emplace_back("noSupplier", -1);
  if (!customer_before && set_to("isCustomer", true)) amounts.emplace_back("noCustomer", 1);
  if (!supplier_before && set_to("isSupplier", true)) amounts.emplace_back("noSupplier", 1);
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  return resync_day_trackers(conn, payload);
}

Status on_delete_customer(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  CounterAmounts amounts;
  if (truthy_field(customer, "isCustomer")) amounts.emplace_back("noCustomer", -1);
  if (truthy_field(customer, "isSupplier")) amounts.emplace_back("noSupplier", -1);
  if (auto written = increment_shop_counters(conn, shop_id_of(customer), amounts); !written) return written;
  auto deleted = delete_rows(conn, "DayTrackers",
                             {StoreFilter::Eq("shopId", field_or_null(customer, "shopId")),
                              StoreFilter::Eq("contactId", field_or_null(customer, "contactId"))});
  if (!deleted) return fail(deleted.error());
  return {};
}

Status on_import_contacts(DbConn& conn, const Json& payload) {
  return increment_shop_counters(conn, shop_id_of(payload), {{"noCustomer", number_of_new_contacts(payload)}});
}

// ---- pre-orders ----

// Merging n pre-orders leaves one: n - 1 are cancelled.
Status on_merge_pre_order(DbConn& conn, const Json& payload) {
  const Json& orders = field_or_null(payload, "listOrders");
  double merged = (orders.is_array() ? static_cast<double>(orders.size()) : 0.0) - 1;
  return increment_shop_counters(conn, shop_id_of(field_or_null(payload, "shop")),
                                 {{"noCanceledOrder", merged}, {"noPreOrder", -merged}});
}

Status on_split_pre_order(DbConn& conn, const Json& payload) {
  return increment_shop_counters(conn, shop_id_of(field_or_null(payload, "shop")),
                                 {{"noCanceledOrder", 1}, {"noPreOrder", 1}});
}

// ---- sell orders ----

Status on_create_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto stock = stock_summary_change(field_or_null(payload, "inventoryData"), Json::object(),
                                    field_or_null(payload, "mapProducts"));
  if (!stock) return fail(stock.error());
  double kind = number_field(order, "kindOfOrder");
  double status = number_field(order, "statusOfOrder");
  auto one_if = [](bool condition) { return condition ? 1.0 : 0.0; };
  const std::string shop_id = shop_id_of(order);
  auto written = increment_shop_counters(conn, shop_id,
                                         {{"noQuantityWareHouse", stock->quantity},
                                          {"costWareHouse", stock->money},
                                          {"noProductStocking", stock->stocking},
                                          {"noProductOutOfStock", stock->out_of_stock},
                                          {"noWaitingConfirmOrder", one_if(status == 1)},
                                          {"noReceivedOrder", one_if(kind == 1 && status == 5)},
                                          {"noDeliveringOrder", one_if(kind == 1 && status == 4)},
                                          {"noPreOrder", one_if(kind == 1 && status == 2)},
                                          {"noRepairOrderNew", one_if(kind == 2 && status == 2)}});
  if (!written) return written;
  return count_campaign_use_of_new_order(conn, shop_id, order);
}

Status on_update_sell_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  const Json& new_order = field_or_null(payload, "newOrder");
  const std::string shop_id = shop_id_of(old_order);
  double status = number_field(new_order, "statusOfOrder");
  if (status == 4 || status == 5) {
    auto written =
        apply_stock_summary_change(conn, shop_id, field_or_null(payload, "inventoryData"),
                                   field_or_null(payload, "mapOldProducts"), field_or_null(payload, "mapNewProducts"));
    if (!written) return written;
  }
  return update_campaign_use_of_changed_order(conn, shop_id, old_order, new_order);
}

// The order-state counters of a status change, in the order they are written.
struct OrderStateCounts {
  double received = 0, delivering = 0, canceled = 0, waiting = 0, rejected = 0, pre_order = 0;
  double repair_new = 0, repair_fixing = 0, repair_fixed = 0, repair_done = 0, repair_cancel = 0;
};

enum class StockStep { None, GoodsOut, GoodsBack };

// The counters one order moves from status `from` to `to`, and whether its
// goods leave the stock or come back.
StockStep order_state_change(double from, double to, double kind, double sub_status, OrderStateCounts& c) {
  const bool sale = kind == 1;
  const bool repair = kind == 2;
  // A repair order in status 4 is fixed (sub-status 111) or being fixed.
  double& repair_in_work = sub_status == 111 ? c.repair_fixed : c.repair_fixing;
  if (from == 1 && (to == 2 || to == 3 || to == 4)) {
    c.waiting -= 1;
    (to == 2 ? c.pre_order : to == 3 ? c.rejected : c.delivering) += 1;
    return to == 4 ? StockStep::GoodsOut : StockStep::None;
  }
  if (from == 2 && to == 4) {
    if (sale) {
      c.pre_order -= 1;
      c.delivering += 1;
    } else if (repair) {
      c.repair_new -= 1;
      c.repair_fixing += 1;
    }
    return StockStep::GoodsOut;
  }
  if (from == 2 && to == 6) {
    if (sale) {
      c.pre_order -= 1;
      c.canceled += 1;
    } else if (repair) {
      c.repair_new -= 1;
      c.repair_cancel += 1;
    }
    return StockStep::None;
  }
  if (from == 4 && (to == 5 || to == 6)) {
    if (sale) {
      c.delivering -= 1;
      (to == 5 ? c.received : c.canceled) += 1;
    } else if (repair) {
      (to == 5 ? c.repair_done : c.repair_cancel) += 1;
      repair_in_work -= 1;
    }
    return to == 6 ? StockStep::GoodsBack : StockStep::None;
  }
  if (from == 5 && to == 6) {
    if (sale) {
      c.received -= 1;
      c.canceled += 1;
    } else if (repair) {
      c.repair_done -= 1;
      c.repair_cancel += 1;
    }
    return StockStep::GoodsBack;
  }
  return StockStep::None;
}

Status on_change_status_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  double from = number_field(payload, "oldStatus");
  double to = number_field(payload, "newStatus");
  OrderStateCounts c;
  StockStep step =
      order_state_change(from, to, number_field(order, "kindOfOrder"), number_field(order, "subStatus"), c);
  StockSummary stock;
  if (step != StockStep::None) {
    const Json& products = field_or_null(payload, "mapProducts");
    const Json empty = Json::object();
    auto summary = step == StockStep::GoodsOut
                       ? stock_summary_change(field_or_null(payload, "inventoryData"), empty, products)
                       : stock_summary_change(field_or_null(payload, "inventoryData"), products, empty);
    if (!summary) return fail(summary.error());
    stock = *summary;
  }
  auto written = increment_shop_counters(conn, shop_id_of(payload),
                                         {{"noQuantityWareHouse", stock.quantity},
                                          {"costWareHouse", stock.money},
                                          {"noProductStocking", stock.stocking},
                                          {"noProductOutOfStock", stock.out_of_stock},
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
  if (to != 6) return {};
  return release_campaign_use_of_cancelled_order(conn, order, shop_id_of(field_or_null(payload, "shop")),
                                                 shop_id_of(payload));
}

// ---- rent orders ----

Status on_create_rent_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  return count_campaign_use_of_new_order(conn, shop_id_of(order), order);
}

Status on_update_rent_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  return update_campaign_use_of_changed_order(conn, shop_id_of(old_order), old_order,
                                              field_or_null(payload, "newOrder"));
}

Status on_process_cancel_rent_order(DbConn& conn, const Json& payload) {
  return release_campaign_use_of_cancelled_order(conn, field_or_null(payload, "order"),
                                                 shop_id_of(field_or_null(payload, "shop")), shop_id_of(payload));
}

// ---- returns ----

Status on_create_return_order(DbConn& conn, const Json& payload) {
  return apply_stock_summary_change(conn, shop_id_of(field_or_null(payload, "shop")),
                                    field_or_null(payload, "inventoryData"), field_or_null(payload, "mapProducts"),
                                    Json::object());
}

Status on_cancel_return_order(DbConn& conn, const Json& payload) {
  return apply_stock_summary_change(conn, shop_id_of(field_or_null(payload, "returnOrder")),
                                    field_or_null(payload, "inventoryData"), Json::object(),
                                    field_or_null(payload, "mapProducts"));
}

Status on_create_return_import(DbConn& conn, const Json& payload) {
  return count_return_import_stock(conn, field_or_null(payload, "returnImport"), field_or_null(payload, "mapProducts"),
                                   field_or_null(payload, "inventoryData"), -1);
}

Status on_cancel_return_import(DbConn& conn, const Json& payload) {
  return count_return_import_stock(conn, field_or_null(payload, "returnOrder"), field_or_null(payload, "mapProducts"),
                                   field_or_null(payload, "inventoryData"), 1);
}

// ---- removed products ----

const Json* categories_of(const Json& payload) { return member_of(payload, "productCategories"); }

Json list_or_empty(const Json& payload, std::string_view key) {
  const Json& list = field_or_null(payload, key);
  return list.is_array() ? list : Json::array();
}

Status on_remove_unit_product(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), list_or_empty(payload, "removedProducts"),
                                categories_of(payload), false);
}

Status on_delete_group_product(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), list_products_of(payload), categories_of(payload), true);
}

Status on_remove_classify_product(DbConn& conn, const Json& payload) {
  return count_removed_products(conn, shop_id_of(payload), list_or_empty(payload, "removedListProducts"),
                                categories_of(payload), true);
}

using EventHandler = Status (*)(DbConn&, const Json&);

const std::unordered_map<std::string_view, EventHandler>& event_handlers() {
  static const std::unordered_map<std::string_view, EventHandler> handlers = {
      {"Create_Customer", on_create_customer},
      {"Update_Customer", on_update_customer},
      {"Delete_Customer", on_delete_customer},
      {"Import_Contacts", on_import_contacts},
      {"Merge_Pre_Order", on_merge_pre_order},
      {"Split_Pre_Order", on_split_pre_order},
      {"Create_Sell_Order", on_create_sell_order},
      {"Update_Sell_Order", on_update_sell_order},
      {"Create_Rent_Order", on_create_rent_order},
      {"Update_Rent_Order", on_update_rent_order},
      {"Change_Sub_Status", count_repair_sub_status_change},
      {"Delete_Sell_Order", count_deleted_sell_order},
      {"Remove_Unit_Product", on_remove_unit_product},
      {"Create_Export_Order", count_new_export_order},
      {"Delete_Export_Order", count_deleted_export_order},
      {"Create_Import_Order", count_new_import_order},
      {"Update_Import_Order", count_updated_import_order},
      {"Create_Return_Order", on_create_return_order},
      {"Cancel_Return_Order", on_cancel_return_order},
      {"Change_Price_Import", count_import_price_change},
      {"Create_Group_Product", count_new_product_group},
      {"Update_Group_Product", count_group_product_update},
      {"Delete_Group_Product", on_delete_group_product},
      {"Create_Return_Import", on_create_return_import},
      {"Cancel_Return_Import", on_cancel_return_import},
      {"Remove_Classify_Product", on_remove_classify_product},
      {"Enable_Inventory_Product", count_inventory_switched_on},
      {"Change_Status_Sell_Order", on_change_status_sell_order},
      {"Disable_Inventory_Product", count_inventory_switched_off},
      {"Process_Cancel_Rent_Order", on_process_cancel_rent_order},
      {"Change_Status_Import_Order", count_import_status_change},
  };
  return handlers;
}

}  // namespace

Status handle_shop_settings_event(DbConn& conn, std::string_view event, const Json& payload) {
  const auto& handlers = event_handlers();
  auto found = handlers.find(event);
  if (found == handlers.end()) return {};
  return found->second(conn, payload);
}

}  // namespace mirel
