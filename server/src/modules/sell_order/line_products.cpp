#include "modules/sell_order/line_products.hpp"

#include <algorithm>

#include "modules/orders/detail.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

// Sales load and check their line products as rentals do: one implementation.
Result<Json> load_products_for_lines(DbConn& conn, std::string_view shop_id, std::span<const Json> lines) {
  return load_rent_line_products(conn, shop_id, lines);
}

Status ensure_line_products_exist(DbConn& conn, std::span<const Json> lines, const Json& products) {
  return check_line_products_exist(conn, lines, products);
}

}  // namespace mirel
