/*
 * Turns sell-order events into changes of product rows: line quantities go on or off the counter
 * that matches the order's status, and inventoryData is applied where goods leave or come back. A
 * created order is counted whole, an edited one moves by the net difference between its old and
 * new lines, and a status change shifts the lines from one counter to the next. Counters are
 * written before stock, and the first failed write ends the work.
 */
#include "modules/product/sell_order_counters.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/product/base_products.hpp"
#include "modules/product/classify_stock.hpp"
#include "modules/product/debt_goods_stock.hpp"
#include "modules/product/order_line_counters.hpp"
#include "modules/product/product_table.hpp"
#include "modules/events/sell_order.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kReservation = "noReservation";
constexpr std::string_view kDelivering = "noDelivering";
constexpr std::string_view kSold = "noSold";

const Json& sell_lines(const Json& order) { return array_field_or_empty(order, "SellLines"); }

double line_quantity(const Json& line) { return number_field(line, "quantity"); }

Status add_to_line(DbConn& conn, const Json& line, ProductIncrements increments) {
  return increment_product_fields(conn, increments, json_text_whole_as_integer(member_of(line, "productId")));
}

// The statuses in which the order's goods have left the stock; a confirmed order only reserves
// them, so it changes counters alone.
bool has_stock(std::int64_t status) { return status == kOrderDelivering || status == kOrderCompleted; }

// True when inventoryData moves no stock: it is no object, or every entry
// holds a changeQuantity that reads as exactly 0.
bool moves_no_stock(const Json& inventory) {
  if (!inventory.is_object()) return true;
  for (const auto& [key, entry] : inventory.items()) {
    // An entry without a usable changeQuantity, or with NaN, counts as movement, so the answer is
    // true only when each entry is plainly 0. An empty object moves nothing.
    const std::optional<double> change = present_number_field(entry, "changeQuantity");
    if (!change || *change != 0) return false;
  }
  return true;
}

// The counter an edited order's lines stand in, or none.
std::optional<std::string_view> edited_order_counter(std::int64_t status, bool lines_changed) {
  if (status == kOrderConfirmed) return kReservation;
  if (status == kOrderCompleted) return kSold;
  if (status == kOrderDelivering && lines_changed) return kDelivering;
  return std::nullopt;
}

// Old lines count -1 and new lines +1, netted per product id in first-seen
// order; each product with a net change (NaN counts as one) is written once.
Status add_netted_line_changes(DbConn& conn, const Json& old_order, const Json& new_order, std::string_view counter) {
  std::vector<std::string> ids;
  std::unordered_map<std::string, double> totals;
  auto add_lines = [&](const Json& order, double sign) {
    for (const Json& line : sell_lines(order)) {
      std::string id = json_text_whole_as_integer(member_of(line, "productId"));
      // try_emplace copies the id into the map, which leaves the string free to be moved into ids.
      // Lines of the same product share one total: old lines of 2 and 3 and a new line of 4 give
      // -2 - 3 + 4 = -1.
      auto [it, added] = totals.try_emplace(id, 0.0);
      if (added) ids.push_back(std::move(id));
      it->second += sign * line_quantity(line);
    }
  };
  add_lines(old_order, -1);
  add_lines(new_order, 1);
  for (const std::string& id : ids) {
    const double total = totals[id];
    if (total == 0) continue;
    if (auto done = increment_product_fields(conn, {{std::string(counter), total}}, id); !done) return done;
  }
  return {};
}

// The after-values of an edited order's stock changes: a variant whose stock
// rose is read from the products before the edit, one whose stock fell from
// those after it.
Status apply_edited_order_stock(DbConn& conn, const Json& payload, const Json& inventory) {
  if (!inventory.is_object()) return {};
  const BaseProducts old_products(field_or_null(payload, "mapOldProducts"));
  const BaseProducts new_products(field_or_null(payload, "mapNewProducts"));
  for (const auto& [classify_id, entry] : inventory.items()) {
    const std::optional<double> change = present_number_field(entry, "changeQuantity");
    // NaN fails both comparisons, so it is skipped here together with 0 and a missing change.
    if (!change || !(*change > 0 || *change < 0)) continue;
    const Json* product = (*change > 0 ? old_products : new_products).find(classify_id);
    if (!product || !truthy_field(*product, "enableInventory")) continue;
    if (auto done = apply_inventory_entry(conn, *product, classify_id, entry); !done) return done;
  }
  return {};
}

}  // namespace

Status apply_created_sell_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  const std::int64_t status = integer_field(order, "statusOfOrder");
  if (auto counted = count_new_order_lines(conn, status, sell_lines(order)); !counted) return counted;
  if (!has_stock(status)) return {};
  return apply_inventory_data(conn, field_or_null(payload, "mapProducts"), field_or_null(payload, "inventoryData"));
}

Status apply_updated_sell_order(DbConn& conn, const Json& payload) {
  const Json& new_order = field_or_null(payload, "newOrder");
  static const Json no_inventory = Json::object();
  const Json* inventory_member = member_of(payload, "inventoryData");
  const Json& inventory = inventory_member ? *inventory_member : no_inventory;
  const std::int64_t status = integer_field(new_order, "statusOfOrder");
  // For a delivering or completed order this ends the edit before the counters too, so they move
  // only along with inventoryData that is not all zero. A confirmed order is not held back by it.
  if (has_stock(status) && moves_no_stock(inventory)) return {};
  const bool lines_changed = truthy_field(field_or_null(payload, "changedData"), "SellLines");
  const auto counter = edited_order_counter(status, lines_changed);
  // Without a counter the stock step is skipped as well, as for a delivering order whose
  // changedData has no truthy SellLines.
  if (!counter) return {};
  if (auto done = add_netted_line_changes(conn, field_or_null(payload, "oldOrder"), new_order, *counter); !done)
    return done;
  if (!has_stock(status)) return {};
  return apply_edited_order_stock(conn, payload, inventory);
}

Status apply_sell_order_status_change(DbConn& conn, const Json& payload) {
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& lines = sell_lines(field_or_null(payload, "order"));
  const auto in_products = [&](const Json& line) {
    const Json* product = member_of(products, json_text_whole_as_integer(member_of(line, "productId")));
    return product && !product->is_null();
  };
  // Takes each line's quantity off one counter and adds it to the other in a single increment
  // call; an empty name leaves that side out. On completion a line of 3 gives noDelivering -3 and
  // noSold +3. With only_listed, a line whose product is absent or null in mapProducts is passed
  // over.
  const auto move_lines = [&](std::string_view off, std::string_view on, bool only_listed) -> Status {
    for (const Json& line : lines) {
      if (only_listed && !in_products(line)) continue;
      const double q = line_quantity(line);
      ProductIncrements increments;
      if (!off.empty()) increments.emplace_back(std::string(off), -q);
      if (!on.empty()) increments.emplace_back(std::string(on), q);
      if (auto done = add_to_line(conn, line, std::move(increments)); !done) return done;
    }
    return {};
  };
  // The argument is evaluated before the call, so the lines have already moved when the stock is
  // applied; if moving them failed, the stock is left untouched.
  const auto then_stock = [&](Status moved) -> Status {
    if (!moved) return moved;
    return apply_inventory_data(conn, products, field_or_null(payload, "inventoryData"));
  };
  // A pair of statuses outside the chain below leaves step a success, moves no lines and still
  // reaches the goods-debt step. Delivering to completed applies no stock because the goods
  // already left at delivery.
  Status step;
  if (from == kOrderWaiting && to == kOrderConfirmed)
    step = move_lines({}, kReservation, false);
  else if (from == kOrderConfirmed && to == kOrderDelivering)
    step = then_stock(move_lines(kReservation, kDelivering, false));
  else if (from == kOrderConfirmed && to == kOrderCancelled)
    step = move_lines(kReservation, {}, false);
  else if (from == kOrderDelivering && to == kOrderCompleted)
    step = move_lines(kDelivering, kSold, false);
  else if (from == kOrderDelivering && to == kOrderCancelled)
    step = then_stock(move_lines(kDelivering, {}, true));
  else if (from == kOrderCompleted && to == kOrderCancelled)
    step = then_stock(move_lines(kSold, {}, true));
  if (!step) return step;
  return reverse_canceled_debt_goods_stock(conn, payload);
}

}  // namespace mirel
