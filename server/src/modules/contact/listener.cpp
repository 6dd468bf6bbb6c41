#include "modules/contact/listener.hpp"

#include "modules/contact/events.hpp"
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

Status handle_contact_event(DbConn& conn, const std::string& shop_id, std::string_view event, const Json& payload) {
  using namespace contact_events;
  if (event == kCreateSellOrder)
    return create_treatments_from_order(conn, shop_id, order_of(payload), contact_member(payload, "mapProducts"));
  if (event == kChangeStatusSellOrder && contact_number(payload, "oldStatus") == kOrderStatusCompleted &&
      contact_number(payload, "newStatus") == kOrderStatusCancelled)
    return cancel_treatments_of_order(conn, shop_id, order_of(payload));
  return {};
}

}  // namespace mirel
