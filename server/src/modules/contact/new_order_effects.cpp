/*
 * Carries a new sell or rent order over to its customer's contact row. Both entry points find the
 * contact first and then pass one in-memory copy through the steps, so a later step sees what an
 * earlier one put into it, such as the new point balance. Fields to store are gathered in a
 * separate `changes` object and written by contact id. The sell path goes on to the last-order
 * record and the treatments, which the rent path does not touch.
 */
#include "modules/contact/new_order_effects.hpp"

#include "modules/contact/event_contact.hpp"
#include "modules/contact/last_order.hpp"
#include "modules/contact/order_points.hpp"
#include "modules/contact/promotion_use.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/return_reminder.hpp"
#include "text/time.hpp"
#include "modules/contact/treatment.hpp"
#include "modules/contact/visit_stats.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The reminder the order carries in extraInfo.remindTimeReturn (truthy),
// with its remindNote (null when none), put into `changes`; false when the
// order carries none.
bool copy_order_reminder(const Json& order, Json& changes) {
  // A missing or non-object extraInfo and a falsy remindTimeReturn all count as no reminder, and
  // `changes` is then left untouched. With a reminder, remindNote is set even when the order has
  // none, so a note from an earlier reminder is overwritten with null.
  const Json* extra = member_of(order, "extraInfo");
  if (!extra || !extra->is_object() || !truthy_field(*extra, "remindTimeReturn")) return false;
  changes["remindTimeReturn"] = extra->at("remindTimeReturn");
  changes["remindNote"] = field_or_null(*extra, "remindNote");
  return true;
}

// The promotion use of a new order, raised in the contact and in `changes`.
void count_promotion_use(const Json& order, Json& contact, Json& changes) {
  auto promotion = nonempty_text_member(order, "promotionId");
  if (!promotion) return;
  Json map = promotion_map_of(contact);
  raise_map_count(map, *promotion);
  // Copied into the contact before the move into `changes`; the other way round the contact would
  // receive a moved-from value.
  contact["countUsedPromotion"] = map;
  changes["countUsedPromotion"] = std::move(map);
}

// Promotion, buying period and return reminder of a new sale, in one write.
Status write_sale_contact_changes(DbConn& conn, const Json& order, const Json& shop, Json& contact) {
  Json changes = Json::object();
  count_promotion_use(order, contact, changes);
  // The period is used twice: stored when there is one, and handed on to the automatic reminder,
  // which also has to cope with none.
  std::optional<std::int64_t> period = buying_period_days(contact, order);
  if (period) changes["buyingPeriod"] = make_json_number(static_cast<double>(*period));
  // The order's own reminder takes precedence, and the shop's saleSettings are consulted only
  // without one. The automatic reminder sets the time alone and leaves the stored remindNote as it
  // is.
  if (!copy_order_reminder(order, changes)) {
    auto remind = automatic_return_reminder(field_or_null(shop, "saleSettings"), contact, order, period);
    if (remind) changes["remindTimeReturn"] = millis_to_iso_text(*remind);
  }
  if (auto written = update_contact_by_id(conn, contact_id_text(contact), changes); !written)
    return fail(written.error());
  return {};
}

// The last-order record of a completed sale not older than the recorded one.
Status record_last_order(DbConn& conn, const Json& order, const Json& contact, const Json* map_products) {
  // Both conditions must hold. An order entered late, with a time before that of the recorded one,
  // must not replace the newer record.
  if (integer_field(order, "statusOfOrder") != kOrderCompleted ||
      !order_not_older_than_last_order(contact, order))
    return {};
  auto info = build_last_order_info(conn, order, map_products);
  if (!info) return fail(info.error());
  if (auto written = update_contact_by_id(conn, contact_id_text(contact), Json{{"lastOrderInfo", std::move(*info)}});
      !written)
    return fail(written.error());
  return {};
}

}  // namespace

// A missing row becomes an empty object, so callers read settings without a null test: with no
// pointSettings, for example, points count as switched off.
Result<Json> shop_row_or_empty(DbConn& conn, std::string_view shop_id) {
  auto shop = select_row_by_pk(conn, "Shops", shop_id);
  if (!shop) return fail(shop.error());
  return *shop ? std::move(**shop) : Json::object();
}

Status apply_new_sell_order_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto order_contact = nonempty_text_member(order, "contactId");
  // Three results are kept apart: a store error ends the call, no contact ends it quietly as
  // success, and a contact lets the steps run.
  auto found = find_contact_or_fallback(conn, order_contact, member_of(payload, "customer"));
  if (!found) return fail(found.error());
  if (!*found) return {};
  Json& contact = **found;
  auto shop = shop_row_or_empty(conn, shop_id);
  if (!shop) return fail(shop.error());
  // The order's contactId goes first; the id of the contact found serves only when the order names
  // none, as when the customer came with the payload.
  const std::string customer_id = order_contact.value_or(contact_id_text(contact));
  if (auto counted = add_new_order_visit_stats(conn, order, customer_id, contact, member_of(order, "time")); !counted)
    return counted;
  // Must precede the later steps only in the sense that it changes `contact` in place; the write
  // below sends its own fields and not the whole contact, so the balance is not stored twice.
  if (auto points = apply_new_order_points(conn, shop_id, order, *shop, contact); !points) return points;
  if (auto written = write_sale_contact_changes(conn, order, *shop, contact); !written) return written;
  const Json* map_products = member_of(payload, "mapProducts");
  if (auto recorded = record_last_order(conn, order, contact, map_products); !recorded) return recorded;
  return create_treatments_from_order(conn, shop_id, order, map_products);
}

Status apply_new_rent_order_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto found = find_payload_customer_contact(conn, payload, "order");
  if (!found) return fail(found.error());
  if (!*found) return {};
  Json& contact = **found;
  const std::string contact_id = contact_id_text(contact);
  // Written on its own, and only when the order carries a reminder; without one the contact's
  // stored reminder stays.
  if (Json reminder = Json::object(); copy_order_reminder(order, reminder))
    if (auto written = update_contact_by_id(conn, contact_id, reminder); !written) return fail(written.error());
  // As for a new sale, the order's own time is the visit time.
  if (auto counted = add_new_order_visit_stats(conn, order, contact_id, contact, member_of(order, "time")); !counted)
    return counted;
  auto shop = shop_row_or_empty(conn, shop_id);
  if (!shop) return fail(shop.error());
  if (auto points = apply_new_order_points(conn, shop_id, order, *shop, contact); !points) return points;
  // A fresh object for the promotion count alone. It stays empty when the order has no
  // promotionId, and the update is then called with no fields.
  Json changes = Json::object();
  count_promotion_use(order, contact, changes);
  if (auto written = update_contact_by_id(conn, contact_id, changes); !written) return fail(written.error());
  return {};
}

}  // namespace mirel
