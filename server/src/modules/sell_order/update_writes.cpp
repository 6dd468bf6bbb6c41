#include "modules/sell_order/update_writes.hpp"

#include <string>
#include <utility>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "modules/orders/order_pays.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The stored lines give way to the new ones, stamped with the order's owner
// keys; a changed time is also the lines' new change time.
Status rewrite_order_lines(DbConn& conn, SellOrderEdit& edit, const Json& extra_fields) {
  const std::string shop_id = read_string_field(edit.stored, "shopId");
  if (auto removed = delete_order_lines(conn, edit.orderId, shop_id); !removed) return removed;
  const Json* changed = member_of(extra_fields, "changeStatusTime");
  const Json change_time = changed != nullptr ? *changed : copy_change_status_time(edit.stored);
  const LineOwner owner{.shopId = shop_id,
                        .orderId = edit.orderId,
                        .employeeId = edit.employeeId,
                        .contactId = edit.contactId,
                        .time = field_or_null(edit.body, "time"),
                        .changeStatusTime = change_time,
                        .orderStatus = edit.storedStatus,
                        .kindOfOrder = edit.storedKind};
  return insert_order_lines(conn, owner, edit.lines);
}

// Payments that add up to more than the new total are cut back in the
// order they were recorded; the refund itself travels in the event.
Status cut_back_payments(DbConn& conn, const Session& session, const SellOrderEdit& edit) {
  const double new_total = number_field(edit.body, "netAmount");
  if (!(number_field(edit.stored, "netAmount") > new_total)) return {};
  const std::vector<Json> pays = read_object_list(member_of(edit.stored, "OrderPays"));
  for (const PayCut& cut : plan_payment_cut_back(pays, new_total)) {
    if (auto written = cut_order_pay(conn, session.shopId, cut.orderPayId, cut.originAmount, cut.amount); !written)
      return written;
  }
  return {};
}

}  // namespace

Result<Json> store_sell_order_edit(DbConn& conn, const Session& session, SellOrderEdit& edit,
                                   std::span<const EventListener> listeners) {
  const Json extra_fields = build_update_extra_fields(edit);
  if (auto lines = rewrite_order_lines(conn, edit, extra_fields); !lines) return fail(lines.error());
  if (auto pays = cut_back_payments(conn, session, edit); !pays) return fail(pays.error());
  const Json record = build_order_update_record(edit, build_update_search_text(edit), extra_fields);
  if (auto written = update_sell_order_value(conn, edit.orderId, record); !written) return fail(written.error());
  Json new_order = build_new_order_record(edit, record);
  emit_event_with(listeners, conn, session, kUpdateSellOrder, build_update_event_payload(edit, session, new_order));
  return Json{{"order", std::move(new_order)}};
}

}  // namespace mirel
