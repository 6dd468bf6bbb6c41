/*
 * Works out the stock changes of a cancelled rental from the status it had, without writing them.
 * A renting order takes the ordinary stock-in path; a returned one goes through CancelMoves, which
 * gathers signed moves per classify key and turns them into entries once the lines are read.
 * Recall products looked up on the way are added to the caller's product map.
 */
#include "modules/rent_order/rent_cancel_goods.hpp"

#include <string>
#include <utility>
#include <vector>

#include "modules/events/rent_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/rental_goods.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// One classify key's moves while a returned order is undone: the product
// the key was first met with, and the moves summed.
struct CancelKeyMoves {
  std::string key;
  Json product;
  double base_change = 0;  // sum of ratio x signed quantity
  // Summed in each product's own unit, with no ratio applied, unlike base_change.
  double quantity = 0;
  double money = 0;
};

class CancelMoves {
 public:
  // A move of `quantity` (signed) of the product, when it keeps stock.
  void add(const Json& product, double quantity) {
    if (!truthy_field(product, "enableInventory")) return;
    const std::string key = classify_key(product);
    CancelKeyMoves* moves = find(key);
    // The pointer holds only until the next emplace_back, which may move the vector's elements, so
    // it is looked up anew in each call.
    if (moves == nullptr) moves = &keys_.emplace_back(CancelKeyMoves{.key = key, .product = product});
    moves->base_change = quantity_sum(moves->base_change, quantity_times(number_field(product, "ratioToBaseUnit"), quantity));
    moves->quantity = quantity_sum(moves->quantity, quantity);
    moves->money += number_field(product, "priceCost") * quantity;
  }

  Json entries() const {
    Json changes = Json::object();
    for (const CancelKeyMoves& m : keys_) {
      // Stock 10 at ratio 12 is 120 base units; moves of +2 at ratio 12 and -3 at ratio 1 make
      // base_change 21, so the entry gets 141 after and a quantity of -1.
      const double before = quantity_times(number_field(m.product, "ratioToBaseUnit"), number_field(m.product, "noInventory"));
      changes[m.key] = make_stock_change_entry(m.product, quantity_sum(before, m.base_change), m.quantity, m.money);
    }
    return changes;
  }

 private:
  CancelKeyMoves* find(const std::string& key) {
    for (CancelKeyMoves& m : keys_)
      if (m.key == key) return &m;
    return nullptr;
  }
  std::vector<CancelKeyMoves> keys_;
};

// A returned order: recall goods exchanged back, reduced-value goods in.
Result<Json> returned_order_changes(DbConn& conn, std::span<const Json> lines, Json& products) {
  CancelMoves moves;
  for (const Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    if (product == nullptr) continue;
    const double quantity = number_field(line, "quantity");
    if (truthy_field(*product, "recallId")) {
      moves.add(*product, quantity);
      auto recall = find_active_product(conn, read_string_field(*product, "recallId"));
      if (!recall) return fail(recall.error());
      // A recall product that is gone or keeps no stock ends this line here, with the rented
      // product's move already counted.
      if (!*recall || !truthy_field(**recall, "enableInventory")) continue;
      moves.add(**recall, -quantity);
      // The id is copied out before the record is moved. product points into this map, so it is
      // not used again once the entry is added.
      const std::string recall_id = read_string_field(**recall, "productId");
      products[recall_id] = std::move(**recall);
    } else if (rental_completion_leaves_out(*product)) {
      moves.add(*product, quantity);
    }
  }
  return moves.entries();
}

}  // namespace

Result<Json> rent_cancel_stock_changes(DbConn& conn, std::int64_t status, std::span<const Json> lines,
                                       Json& products) {
  if (status == kRentRenting) return build_stock_in_changes(lines, map_base_unit_products_of(products));
  if (status == kRentReturned) return returned_order_changes(conn, lines, products);
  return Json::object();
}

}  // namespace mirel
