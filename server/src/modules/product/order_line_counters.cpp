/*
 * Adds a new order's line quantities to the one product counter its status selects.
 */
#include "modules/product/order_line_counters.hpp"

#include <string>

#include "modules/events/sell_order.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Status count_new_order_lines(DbConn& conn, std::int64_t status, const Json& lines) {
  if (status == kOrderWaiting || !lines.is_array()) return {};
  const std::string counter = status == kOrderConfirmed    ? "noReservation"
                              : status == kOrderDelivering ? "noDelivering"
                                                           : "noSold";
  for (const Json& line : lines) {
    const ProductIncrements increments{{counter, number_field(line, "quantity")}};
    // A failure stops the loop with the earlier lines already counted, so the caller has to roll
    // back its transaction to avoid a half-counted order.
    if (auto done = increment_product_fields(conn, increments, json_text_whole_as_integer(member_of(line, "productId")));
        !done)
      return done;
  }
  return {};
}

}  // namespace mirel
