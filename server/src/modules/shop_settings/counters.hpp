#pragma once
// The shop's running counters: the summary columns of the Shops row (product
// rows by stock state, stock quantity and value, goods arriving, orders and
// imports in each state), the category counts, the contacts' birthday rows
// and the campaigns' use counts, moved by the shop-settings listener as the
// other modules' events arrive.
//
// Every operation reads only the event's payload (never product rows or
// orders of the database) and moves its counters with one additive UPDATE of
// the Shops row. None of them takes the request's session: the shop id always
// comes from the payload. They run under the raising handler's database lock,
// inside the event bus's savepoint for this listener.
//
// Payload values are read loosely and never fail by their kind: numbers by
// read_json_f64, flags by is_value_truthy, a missing key as null.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "text/json_fields.hpp"

namespace mirel {

// (column of Shops, amount to add), in the order they are written.
using CounterAmounts = std::vector<std::pair<std::string, double>>;

// The message of a product that an event payload lacks.
inline constexpr std::string_view kMissingProductMessage = "Thiếu dữ liệu sản phẩm trong payload";
ApiError missing_product_error();

namespace counters {

// The row keeps stock (enableInventory truthy).
bool is_tracked_row(const Json& row);
// Stock state of a product row: a tracked row is stocking when noInventory
// exceeds noStoreNotSale; an untracked row is stocking unless outOfStock is
// truthy.
bool is_stocking_row(const Json& row);
// priceCost is present, not null, and reads as exactly 0.
bool is_zero_cost(const Json& row);
// The number of entries of the row's `units` list (0 when not a list).
double unit_count_of(const Json& row);
// The row's ratioToBaseUnit for the stock-state tests and as a divisor: a
// missing, zero, negative or non-finite ratio reads as 1.
double unit_ratio_of(const Json& row);

}  // namespace counters

// ---- shared readers of the listener's payloads ----

// The text of the value's shopId (json_text_field).
std::string shop_id_of(const Json& value);
// A copy of the payload's listProducts when it is a list, else an empty list.
Json list_products_of(const Json& payload);
// The number of the payload's numberOfNewContacts (0 when missing).
double number_of_new_contacts(const Json& payload);
// A base-unit row: an object whose unitId is present, not null, and reads
// as 0.
bool is_base_unit_row(const Json& row);

// ---- writes ----

// Adds the amounts to the Shops row of the shop in one statement (and stamps
// updatedAt). An empty list does nothing. Nothing is clamped; an id without a
// row changes nothing. An amount that is not finite is added as 0, so that
// no counter is ever turned into null.
Status increment_shop_counters(DbConn& conn, std::string_view shop_id, const CounterAmounts& amounts);
// Stores the shop's category list (with its counts) unchanged. A payload
// without a list (nullptr, or a value that is not a list) keeps the stored
// list as it is.
Status save_shop_product_categories(DbConn& conn, std::string_view shop_id, const Json* categories);

// ---- products and stock ----

// The four stock amounts of an order or return's stock moves.
struct StockSummary {
  double quantity = 0;      // noQuantityWareHouse
  double stocking = 0;      // noProductStocking
  double out_of_stock = 0;  // noProductOutOfStock
  double money = 0;         // costWareHouse
};

// For each classify id (the text of a row's classifyId), the row of the map
// with the smallest ratioToBaseUnit; on equal ratios the first row stays.
std::vector<std::pair<std::string, const Json*>> base_rows_by_classify(const Json& product_map);

// The stock summary of `inventory_data` (classify id -> changeQuantity,
// changeMoney): increases are judged on the increase rows, decreases on the
// decrease rows (product maps; anything but an object counts as empty).
// A classify that moves but has no row: INVALID_DATA. Writes nothing.
Result<StockSummary> stock_summary_change(const Json& inventory_data, const Json& increase_rows,
                                          const Json& decrease_rows);
// stock_summary_change, then its four amounts in one write (also when zero).
Status apply_stock_summary_change(DbConn& conn, std::string_view shop_id, const Json& inventory_data,
                                  const Json& increase_rows, const Json& decrease_rows);

// "Update_Group_Product": the rows a group update added and the changes of
// the rows it updated; the category list first, then ten counters.
Status count_group_product_update(DbConn& conn, const Json& payload);
// Removed product rows (a group, a variant or a unit): every row count goes
// down; the stock quantity and value only when `stock_sums_move`.
Status count_removed_products(DbConn& conn, std::string_view shop_id, const Json& rows, const Json* categories,
                              bool stock_sums_move);

// "Create_Group_Product".
Status count_new_product_group(DbConn& conn, const Json& payload);
// "Enable_Inventory_Product" and "Disable_Inventory_Product".
Status count_inventory_switched_on(DbConn& conn, const Json& payload);
Status count_inventory_switched_off(DbConn& conn, const Json& payload);

// ---- orders, exports, imports ----

// "Change_Sub_Status": a repair order reaching the fixed sub-status 111.
Status count_repair_sub_status_change(DbConn& conn, const Json& payload);
// "Delete_Sell_Order": a deleted cancelled or rejected sell order.
Status count_deleted_sell_order(DbConn& conn, const Json& payload);
// "Create_Export_Order" and "Delete_Export_Order".
Status count_new_export_order(DbConn& conn, const Json& payload);
Status count_deleted_export_order(DbConn& conn, const Json& payload);
// "Create_Import_Order", "Update_Import_Order", "Change_Price_Import",
// "Change_Status_Import_Order".
Status count_new_import_order(DbConn& conn, const Json& payload);
Status count_updated_import_order(DbConn& conn, const Json& payload);
Status count_import_price_change(DbConn& conn, const Json& payload);
Status count_import_status_change(DbConn& conn, const Json& payload);
// "Create_Return_Import" (direction -1) and "Cancel_Return_Import" (+1).
Status count_return_import_stock(DbConn& conn, const Json& document, const Json& product_map,
                                 const Json& inventory_data, double direction);

// ---- birthdays ----

// One DayTrackers row per valid birthday text (day/month or day/month/year).
Status insert_day_trackers(DbConn& conn, const Json& shop_id, const Json& contact_id, const Json& birthdays);
// "Update_Customer": rebuilds the contact's rows when its birthday list
// changed.
Status resync_day_trackers(DbConn& conn, const Json& payload);

// ---- campaign use ----

// Adds `amount` to the entry's noUsed; a use count never falls below 0.
void add_campaign_use(Json& campaign, double amount);
// Hands every campaign of the shop's marketingCamps to `count` and writes the
// list back (NOT_EXIST_SHOP when the shop has no row).
Status edit_campaign_use(DbConn& conn, std::string_view shop_id, const std::function<void(Json& campaign)>& count);

// A new order: one use for each campaign its promotion, birthday or
// reminder offer names (at most one per campaign).
Status count_campaign_use_of_new_order(DbConn& conn, std::string_view shop_id, const Json& order);
// A cancelled order gives back the use of its promotion campaign. The shop
// is `shop_id`, or `fallback_shop_id` when that is empty.
Status release_campaign_use_of_cancelled_order(DbConn& conn, const Json& order, std::string_view shop_id,
                                               std::string_view fallback_shop_id);
// An order whose promotion changed: a use moves from the old campaign to the
// new one.
Status update_campaign_use_of_changed_order(DbConn& conn, std::string_view shop_id, const Json& old_order,
                                            const Json& new_order);

}  // namespace mirel
