#include "modules/sell_order/order_products_map.hpp"

#include <vector>

#include "modules/orders/lines.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/order_records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> map_order_products(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = load_sell_order_detail(conn, session.shopId, order_id);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  std::vector<std::string> ids;
  for (const Json& line : read_object_list(member_of(**order, "SellLines"))) {
    ids.push_back(read_string_field(line, "productId"));
  }
  auto rows = load_active_products_by_ids(conn, session.shopId, ids);
  if (!rows) return fail(rows.error());
  Json products = Json::object();
  for (Json& row : *rows) {
    const std::string key = read_string_field(row, "productId");
    products[key] = std::move(row);
  }
  return Json{{"order", std::move(**order)}, {"mapProducts", std::move(products)}};
}

}  // namespace mirel
