#pragma once
// The shop's running counters: the summary columns of the Shops row (product
// rows by stock state, stock quantity and value, goods arriving, orders and
// imports in each state), moved by the shop-settings listener as the other
// modules' events arrive. This header holds what every family of counted
// events shares: how a payload's product row is read, the stock summary of a
// stock change, and the one write of the counters. The families:
// product_counters (the catalogue), order_counters (sell and rent orders,
// returns), stock_document_counters (exports, imports, returned imports),
// contact_counters (contacts and their birthdays) and campaign_use.
//
// Every step reads only the event's payload (never product rows or orders of
// the database) and moves its counters with one additive UPDATE of the Shops
// row. None of them takes the request's session: the shop id always comes
// from the payload. They run under the raising handler's database lock,
// inside the event bus's savepoint for this listener.
//
// Payload values are read loosely and never fail by their kind: numbers by
// read_json_f64, flags by truthiness, a missing key as null (the readers of
// text/json_fields.hpp).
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

// ---- a payload's product rows ----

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
// The row's ratioToBaseUnit for the stock-state tests and as a divisor is
// unit_ratio_of (text/values.hpp): a missing, zero, negative or non-finite
// ratio reads as 1.
// A base-unit row: an object whose unitId is present, not null, and reads
// as 0.
bool is_base_unit_row(const Json& row);
// The text of the value's shopId (json_text_field).
std::string shop_id_of(const Json& value);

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

// ---- stock summaries ----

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
// The four amounts of a summary in one write (also when zero).
Status write_stock_summary(DbConn& conn, std::string_view shop_id, const StockSummary& summary);
// stock_summary_change, then write_stock_summary.
Status apply_stock_summary_change(DbConn& conn, std::string_view shop_id, const Json& inventory_data,
                                  const Json& increase_rows, const Json& decrease_rows);

}  // namespace mirel
