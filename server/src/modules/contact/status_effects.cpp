/*
 * Carries a change of a sell or rent order over to its customer: visit figures, reward points,
 * promotion use, the last-order record and treatments. The sell status, rent cancel and rent
 * complete events first resolve order, contact and shop into one StatusSubject and then hand its
 * parts to the steps in turn. When the contact to act for cannot be found, the event ends
 * successfully without a write. The first step that fails ends the event with its error, and
 * nothing here undoes what earlier steps wrote.
 */
#include "modules/contact/status_effects.hpp"

#include <optional>
#include <string>

#include "modules/contact/event_contact.hpp"
#include "modules/contact/last_order.hpp"
#include "modules/contact/new_order_effects.hpp"
#include "modules/contact/order_points.hpp"
#include "modules/contact/promotion_use.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/treatment.hpp"
#include "modules/contact/visit_stats.hpp"
#include "modules/events/sell_order.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// The contact of a status event, its id text, the order and the shop row.
struct StatusSubject {
  Json order;
  // The contact as loaded before the steps; what a step writes to the store does not show up here.
  Json contact;
  // The id the event named when it named one, else the id in the contact itself.
  std::string contact_id;
  Json shop;
};

// The payload's contactId, else the order's (non-empty texts); the stored
// contact of that id, else the payload's customer object. None ends the
// event without a write.
Result<std::optional<StatusSubject>> resolve_status_subject(DbConn& conn, std::string_view shop_id,
                                                            const Json& payload) {
  Json order = object_field_or_empty(payload, "order");
  auto id = nonempty_text_member(payload, "contactId");
  if (!id) id = nonempty_text_member(order, "contactId");
  auto found = find_contact_or_fallback(conn, id, member_of(payload, "customer"));
  if (!found) return fail(found.error());
  if (!*found) return std::optional<StatusSubject>();
  auto shop = shop_row_or_empty(conn, shop_id);
  if (!shop) return fail(shop.error());
  // Has to be read before the next statement moves the contact out of found. The named id is kept
  // even when the contact came from the payload's customer object.
  std::string contact_id = id.value_or(contact_id_text(**found));
  return std::optional<StatusSubject>(
      StatusSubject{std::move(order), std::move(**found), std::move(contact_id), std::move(*shop)});
}

// Takes the built record as a Result, so a failed build gives its error and leaves the stored
// record as it was.
Status write_last_order_info(DbConn& conn, const Json& contact, Result<Json> info) {
  if (!info) return fail(info.error());
  if (auto written = update_contact_by_id(conn, contact_id_text(contact), Json{{"lastOrderInfo", std::move(*info)}});
      !written)
    return fail(written.error());
  return {};
}

// A cancelled order that was the recorded last order makes the record be
// rebuilt; a completed one not older than the record replaces it.
Status follow_last_order(DbConn& conn, std::string_view shop_id, const StatusSubject& s, std::int64_t new_status,
                         const Json& payload) {
  if (new_status == kOrderCancelled) {
    auto recorded = last_order_id_of_contact(s.contact);
    const Json* order_id = member_of(s.order, "orderId");
    // Cancelling any other order leaves the record alone: with order A recorded, cancelling B
    // changes nothing, and cancelling A looks up the last completed order anew.
    if (!recorded || !order_id || *recorded != *order_id) return {};
    return write_last_order_info(conn, s.contact,
                                 find_last_completed_order_info(conn, shop_id, contact_id_text(s.contact)));
  }
  if (new_status != kOrderCompleted || !order_not_older_than_last_order(s.contact, s.order)) return {};
  return write_last_order_info(conn, s.contact,
                               build_last_order_info(conn, s.order, member_of(payload, "mapProducts")));
}

}  // namespace

Status apply_sell_order_status_change(DbConn& conn, std::string_view shop_id, const Json& payload) {
  auto subject = resolve_status_subject(conn, shop_id, payload);
  if (!subject) return fail(subject.error());
  if (!*subject) return {};
  const StatusSubject& s = **subject;
  const std::int64_t old_status = integer_field(payload, "oldStatus");
  const std::int64_t new_status = integer_field(payload, "newStatus");
  if (auto r = update_visit_stats_on_status_change(conn, old_status, new_status, s.order, s.contact_id, &s.contact,
                                                   member_of(payload, "time"));
      !r)
    return r;
  const double earned = number_field(payload, "rewardPoint");
  if (auto r = apply_status_change_points(conn, shop_id, earned, s.order, new_status, s.contact, s.shop); !r) return r;
  if (auto r = adjust_promotion_use_on_status_change(conn, s.order, old_status, new_status, s.contact); !r) return r;
  if (auto r = follow_last_order(conn, shop_id, s, new_status, payload); !r) return r;
  // Reads its statuses and order from the payload again, and acts only on completed to cancelled.
  // It comes after the contact lookup, so an event without a contact does not reach it.
  return apply_treatments_on_status_change(conn, shop_id, payload);
}

Status apply_rent_order_cancel(DbConn& conn, std::string_view shop_id, const Json& payload) {
  auto subject = resolve_status_subject(conn, shop_id, payload);
  if (!subject) return fail(subject.error());
  if (!*subject) return {};
  const StatusSubject& s = **subject;
  // The points come from the order itself here, not from the payload as in the other status
  // events.
  const double own_points = number_field(s.order, "rewardPoint");
  if (auto r = apply_status_change_points(conn, shop_id, own_points, s.order, kOrderCancelled, s.contact, s.shop); !r)
    return r;
  // The order's own status serves as the old one, so the payload must carry the order as it stood
  // before the cancel.
  const std::int64_t old_status = integer_field(s.order, "statusOfOrder");
  if (auto r = update_visit_stats_on_status_change(conn, old_status, kOrderCancelled, s.order, s.contact_id, &s.contact,
                                                   member_of(payload, "time"));
      !r)
    return r;
  return adjust_promotion_use_on_status_change(conn, s.order, old_status, kOrderCancelled, s.contact);
}

Status apply_rent_order_complete(DbConn& conn, std::string_view shop_id, const Json& payload) {
  auto subject = resolve_status_subject(conn, shop_id, payload);
  if (!subject) return fail(subject.error());
  if (!*subject) return {};
  const StatusSubject& s = **subject;
  const double earned = number_field(payload, "rewardPoint");
  const std::int64_t new_status = integer_field(payload, "newStatus");
  if (auto r = apply_status_change_points(conn, shop_id, earned, s.order, new_status, s.contact, s.shop); !r) return r;
  // The visit figures see a fixed change from delivering to completed; the payload's newStatus
  // reaches only the points step.
  return update_visit_stats_on_status_change(conn, kOrderDelivering, kOrderCompleted, s.order, s.contact_id, &s.contact,
                                             member_of(payload, "time"));
}

Status apply_rent_order_update(DbConn& conn, std::string_view, const Json& payload) {
  const Json old_order = object_field_or_empty(payload, "oldOrder");
  const Json new_order = object_field_or_empty(payload, "newOrder");
  auto old_contact =
      find_contact_or_fallback(conn, nonempty_text_member(old_order, "contactId"), member_of(old_order, "Contact"));
  if (!old_contact) return fail(old_contact.error());
  auto new_contact =
      find_contact_or_fallback(conn, nonempty_text_member(new_order, "contactId"), member_of(payload, "newCustomer"));
  if (!new_contact) return fail(new_contact.error());
  // The old contact may be missing and goes on as a null pointer, but without a new contact the
  // whole move is skipped.
  if (!*new_contact) return {};
  return move_promotion_use_on_order_update(conn, old_order, new_order, **new_contact,
                                            *old_contact ? &**old_contact : nullptr);
}

Status apply_treatments_on_status_change(DbConn& conn, std::string_view shop_id, const Json& payload) {
  if (integer_field(payload, "oldStatus") != kOrderCompleted ||
      integer_field(payload, "newStatus") != kOrderCancelled)
    return {};
  // A shop id named in the payload wins over the argument, which serves only when that text is
  // missing or empty.
  const std::string shop = nonempty_text_member(payload, "shopId").value_or(std::string(shop_id));
  return cancel_treatments_of_order(conn, shop, object_field_or_empty(payload, "order"));
}

}  // namespace mirel
