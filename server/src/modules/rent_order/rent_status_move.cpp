/*
 * Carries one RentStatusMove through a status change. open_rent_status_move fills the order, shop
 * and time, check_rent_move_time tests them, and load_rent_move_goods adds lines and products for
 * the caller to cost before write_rent_move_lines stores them. The goods must be loaded before the
 * write: with no lines in the move its loop does nothing and still reports success.
 */
#include "modules/rent_order/rent_status_move.hpp"

#include <optional>
#include <utility>

#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/rent_order/rent_payments.hpp"
#include "modules/rent_order/rent_times.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<RentStatusMove> open_rent_status_move(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                             int from) {
  auto order = load_rent_order_detail(conn, session.shopId, request.orderId);
  if (!order) return fail(order.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  RentStatusMove move{.order = std::move(*order), .shop = std::move(*shop), .time = read_pay_time_or_now(request.body)};
  if (auto st = require_rent_status(move.order, from); !st) return fail(st.error());
  return move;
}

Status check_rent_move_time(const RentStatusMove& move, std::string_view code) {
  // Times in the same grain pass. With billing by the minute, a stored 10:05:40 and a new 10:05:10
  // both become 10:05:00 and are accepted, while 10:04:59 is refused.
  if (is_rent_time_earlier(member_of(move.order, "changeStatusTime"), &move.time, move.shop)) return fail_code(code);
  return {};
}

Status load_rent_move_goods(DbConn& conn, const Session& session, RentStatusMove& move) {
  // Edits to these lines do not reach move.order; a caller that wants them there has to put them
  // back under SellLines.
  move.lines = read_order_lines(move.order);
  auto products = load_line_products(conn, session.shopId, move.lines);
  if (!products) return fail(products.error());
  move.products = std::move(*products);
  return check_line_products_exist(conn, move.lines, move.products);
}

std::string rent_move_employee(const Json& body, const Session& session) {
  std::optional<std::string> sent = format_json_scalar(member_of(body, "employeeId"));
  return sent && !sent->empty() ? *sent : session.ownerId;
}

Status write_rent_move_lines(DbConn& conn, const RentStatusMove& move, int status, bool with_net) {
  for (const Json& line : move.lines) {
    Json changes = Json::object();
    changes["orderStatus"] = status;
    changes["moneyProfit"] = clone_field_value(line, "moneyProfit");
    changes["moneyCost"] = clone_field_value(line, "moneyCost");
    // Without the flag the key is left out altogether rather than sent as null, so the stored
    // netAmount is not overwritten.
    if (with_net) changes["netAmount"] = clone_field_value(line, "netAmount");
    changes["ingredientsMap"] = clone_field_value(line, "ingredientsMap");
    changes["changeStatusTime"] = move.time;
    // Stops at the first row that fails; rows before it are already rewritten, so the error has to
    // reach the caller's transaction.
    if (auto st = update_sell_line_fields(conn, read_string_field(line, "orderLineId"), changes); !st) return st;
  }
  return {};
}

}  // namespace mirel
