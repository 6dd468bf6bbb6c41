/*
 * Loads one order of a shop and refuses with an error code when it cannot be used. Two of the
 * loaders pass their result through rental_only, while rent_order_detail skips that check and so
 * must not feed a change to a rental.
 */
#include "modules/rent_order/rent_lookup.hpp"

#include <optional>

#include "modules/events/sell_order.hpp"
#include "modules/orders/detail.hpp"
#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// A store error passes through first, then the empty result is tested before the order is read. A
// missing order and one of another kind give the same code, so the caller cannot tell them apart.
Result<Json> rental_only(Result<std::optional<Json>> order) {
  if (!order) return fail(order.error());
  if (!*order || integer_field(**order, "kindOfOrder") != kOrderKindRent) return fail_code("NOT_EXIST_ORDER");
  return std::move(**order);
}

}  // namespace

Result<Json> find_rent_order(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return rental_only(find_sell_order_by_id(conn, shop_id, order_id));
}

Result<Json> load_rent_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return rental_only(load_order_detail(conn, shop_id, order_id, false));
}

Result<Json> rent_order_detail(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = load_order_detail(conn, session.shopId, order_id, false);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  return Json{{"order", std::move(**order)}};
}

Status require_rent_status(const Json& order, int status) {
  if (integer_field(order, "statusOfOrder") != status) return fail_code("NEW_STATUS_NOT_VALID");
  return {};
}

}  // namespace mirel
