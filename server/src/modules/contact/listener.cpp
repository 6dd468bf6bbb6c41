#include "modules/contact/listener.hpp"

#include "modules/sell_order/events.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/treatment.hpp"

namespace mirel {

namespace {
const Json& order_of(const Json& payload) {
  static const Json kNone;
  const Json* order = contact_member(payload, "order");
  return order ? *order : kNone;
}
}  // namespace

Status on_contact_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  const std::string& shop_id = session.shopId;
  if (event == kCreateSellOrder)
    return create_treatments_from_order(conn, shop_id, order_of(payload), contact_member(payload, "mapProducts"));
  if (event == kChangeStatusSellOrder && contact_number(payload, "oldStatus") == kOrderCompleted &&
      contact_number(payload, "newStatus") == kOrderCancelled)
    return cancel_treatments_of_order(conn, shop_id, order_of(payload));
  return {};
}

}  // namespace mirel
