/*
 * Brings the contacts in line with an edited sell order. The event is first read into one
 * OrderEdit: both versions of the order, both customers and the shop. The steps then run over it
 * in turn: visit statistics, points, promotion use, return reminder, last-order records and
 * shipping address. Each step decides for itself whether the edit concerns it, and the first error
 * ends the run. The point steps change new_contact in memory, so later steps see the new balance
 * there.
 */
#include "modules/contact/order_update_effects.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "modules/contact/event_contact.hpp"
#include "modules/contact/last_order.hpp"
#include "modules/contact/new_order_effects.hpp"
#include "modules/contact/order_points.hpp"
#include "modules/contact/promotion_use.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/shipping_address.hpp"
#include "modules/contact/visit_stats.hpp"
#include "modules/events/sell_order.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// What one update event is about.
struct OrderEdit {
  // `changed` holds only the payload's changedData. The steps look in it to learn what was edited
  // and take the values from the two full orders.
  Json old_order, new_order, changed;
  std::optional<std::string> old_id;
  // Can be empty even when old_id is set, since the customer may be neither stored nor carried by
  // the old order.
  std::optional<Json> old_contact;
  Json new_contact;
  Json shop;
};

std::int64_t status_of(const Json& order) { return integer_field(order, "statusOfOrder"); }
double points_of(const Json& order) { return number_field(order, "rewardPoint"); }

Status write_changes(DbConn& conn, const Json& contact, Json changes) {
  if (auto written = update_contact_by_id(conn, contact_id_text(contact), changes); !written)
    return fail(written.error());
  return {};
}

// One "update_sell_order" movement of `delta` points on `contact`, shown
// as `point`.
void move_update_points(Json& contact, Json& changes, const Json& order, double point, double delta, bool reward,
                        std::string_view note_pattern) {
  // Same rule as for new orders: the total is taken before the push, so that the entry and the new
  // balance agree.
  const double total = number_field(contact, "rewardPoint") + delta;
  std::string note = fmt::format(fmt::runtime(note_pattern), order_display_code_text(order));
  push_point_history(contact, changes,
                     build_point_history_entry(order, point, total, kPointUpdateSellOrder,
                                               reward ? kPointReward : kPointConsume, std::move(note)),
                     delta);
}

// The order's statistics: out of the old customer, in for the new one.
Status move_visit_stats(DbConn& conn, const OrderEdit& e, const Json& payload) {
  const Json& c = e.changed;
  // The amounts and the time count as edited as soon as they are present and not null, so a
  // netAmount changed to 0 still passes. contactId has to be truthy.
  if (!non_null_member_of(c, "netAmount") && !truthy_field(c, "contactId") && !non_null_member_of(c, "moneyPay") &&
      !non_null_member_of(c, "time"))
    return {};
  // Also runs when the customer stayed the same: the old version of the order is taken out whole
  // and the new one added, instead of working out a difference. An order that had no customer has
  // nothing to take out.
  if (e.old_id)
    if (auto removed =
            remove_order_visit_stats(conn, e.old_order, *e.old_id, e.old_contact ? &*e.old_contact : nullptr);
        !removed)
      return removed;
  return add_new_order_visit_stats(conn, e.new_order, contact_id_text(e.new_contact), e.new_contact,
                                   member_of(payload, "time"));
}

// Same customer: the changes of the spent and earned points.
Status correct_points(DbConn& conn, std::string_view shop_id, OrderEdit& e) {
  Json& contact = e.new_contact;
  // The shop's own switch is not tested here because the caller has already done so.
  if (contact_id_text(contact) == shop_id || truthy_field(contact, "disablePoint")) return {};
  Json changes = Json::object();
  // Positive when the edit spends more. From 30 to 50 gives 20: the balance falls by 20 and the
  // entry is of type consume. From 50 to 30 gives -20: the balance rises by 20 and the entry is of
  // type reward. Both entries show 20.
  const double spent = redeemed_point_value(e.new_order) - redeemed_point_value(e.old_order);
  if (spent != 0)
    move_update_points(contact, changes, e.new_order, std::fabs(spent), -spent, spent <= 0,
                       "Cập nhật đổi điểm khi cập nhật đơn {}");
  const double earned = points_of(e.new_order) - points_of(e.old_order);
  // The old status decides: earned points are credited only to completed orders, so before
  // completion there is no credit to correct. On a completed order, going from 12 to 9 takes 3
  // points off.
  if (earned != 0 && status_of(e.old_order) == kOrderCompleted)
    move_update_points(contact, changes, e.new_order, std::fabs(earned), earned, earned > 0,
                       "Cập nhật điểm thưởng khi cập nhật đơn {}");
  clamp_reward_point_in_changes(changes);
  return write_changes(conn, contact, std::move(changes));
}

// Changed customer: the old one gets back what the order spent and loses
// what it earned; the new one is charged and credited as for a new order.
Status move_points(DbConn& conn, std::string_view shop_id, OrderEdit& e) {
  if (e.old_id) {
    // Read afresh by id, without falling back on the copy in the old order, so points are given
    // back only to a stored contact. When no row is found, this half is skipped and the new
    // customer is still handled.
    auto row = find_contact_by_id_only(conn, *e.old_id);
    if (!row) return fail(row.error());
    if (*row) {
      Json& old_contact = **row;
      Json changes = Json::object();
      // Both movements undo the old version of the order, using its amounts and its status. With
      // 30 spent and 12 earned, a balance of 82 goes to 112 and then 100.
      if (const double spent = redeemed_point_value(e.old_order); spent != 0)
        move_update_points(old_contact, changes, e.old_order, spent, spent, true,
                           "Hoàn điểm vì thay đổi khách hàng khi cập nhật đơn {}");
      if (const double earned = points_of(e.old_order); earned != 0 && status_of(e.old_order) == kOrderCompleted)
        move_update_points(old_contact, changes, e.old_order, earned, -earned, false,
                           "Hủy điểm vì thay đổi khách hàng khi cập nhật đơn {}");
      clamp_reward_point_in_changes(changes);
      if (auto written = write_changes(conn, old_contact, std::move(changes)); !written) return written;
    }
  }
  // Works from the new version of the order and applies its own test of whether the new customer
  // takes part in points.
  return apply_new_order_points(conn, shop_id, e.new_order, e.shop, e.new_contact);
}

Status copy_return_reminder(DbConn& conn, const OrderEdit& e) {
  const Json* extra = member_of(e.new_order, "extraInfo");
  // An order without a reminder leaves the contact's stored one in place; an edit does not clear
  // it.
  if (!extra || !extra->is_object() || !truthy_field(*extra, "remindTimeReturn")) return {};
  return write_changes(
      conn, e.new_contact,
      Json{{"remindTimeReturn", extra->at("remindTimeReturn")}, {"remindNote", field_or_null(*extra, "remindNote")}});
}

// The new customer's record takes the order; the old customer's record is
// rebuilt when it was this order.
Status follow_last_orders(DbConn& conn, std::string_view shop_id, const OrderEdit& e, const Json& payload) {
  // Only a completed order can be a last order, and only new lines or a new customer would alter
  // the record.
  if (status_of(e.new_order) != kOrderCompleted ||
      (!non_null_member_of(e.changed, "SellLines") && !truthy_field(e.changed, "contactId")))
    return {};
  if (order_not_older_than_last_order(e.new_contact, e.new_order)) {
    auto info = build_last_order_info(conn, e.new_order, member_of(payload, "mapNewProducts"));
    if (!info) return fail(info.error());
    if (auto written = write_changes(conn, e.new_contact, Json{{"lastOrderInfo", std::move(*info)}}); !written)
      return written;
  }
  // From here on only a real change of customer matters. With the same contact on both sides, the
  // record written above must not be rebuilt.
  if (!e.old_contact || contact_id_text(*e.old_contact) == contact_id_text(e.new_contact)) return {};
  auto recorded = last_order_id_of_contact(*e.old_contact);
  const Json* order_id = member_of(e.old_order, "orderId");
  // If the old customer's record names another order, it is still right and stays. Only a record
  // of this very order has to be replaced.
  if (!recorded || !order_id || *recorded != *order_id) return {};
  auto info = find_last_completed_order_info(conn, shop_id, contact_id_text(*e.old_contact));
  if (!info) return fail(info.error());
  return write_changes(conn, *e.old_contact, Json{{"lastOrderInfo", std::move(*info)}});
}

// Reads the orders, the customers and the shop; none when there is no new
// customer.
Result<std::optional<OrderEdit>> read_order_edit(DbConn& conn, std::string_view shop_id, const Json& payload) {
  OrderEdit e;
  e.old_order = object_field_or_empty(payload, "oldOrder");
  e.new_order = object_field_or_empty(payload, "newOrder");
  e.changed = object_field_or_empty(payload, "changedData");
  e.old_id = nonempty_text_member(e.old_order, "contactId");
  // A customer who cannot be found is no error here; only a failed read ends the call.
  auto old_contact = find_contact_or_fallback(conn, e.old_id, member_of(e.old_order, "Contact"));
  if (!old_contact) return fail(old_contact.error());
  e.old_contact = std::move(*old_contact);
  auto new_contact =
      find_contact_or_fallback(conn, nonempty_text_member(e.new_order, "contactId"), member_of(payload, "newCustomer"));
  if (!new_contact) return fail(new_contact.error());
  // Returned before the shop is read; the caller takes it as success and none of the steps run,
  // those for the old customer included.
  if (!*new_contact) return std::optional<OrderEdit>();
  e.new_contact = std::move(**new_contact);
  auto shop = shop_row_or_empty(conn, shop_id);
  if (!shop) return fail(shop.error());
  e.shop = std::move(*shop);
  return std::optional<OrderEdit>(std::move(e));
}

}  // namespace

Status apply_sell_order_update_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload) {
  auto edit = read_order_edit(conn, shop_id, payload);
  if (!edit) return fail(edit.error());
  if (!*edit) return {};
  OrderEdit& e = **edit;
  if (auto r = move_visit_stats(conn, e, payload); !r) return r;
  if (is_point_setting_enabled(e.shop)) {
    // Two orders without a contactId compare null with null and count as the same customer, which
    // leads to correct_points.
    const bool same = field_or_null(e.old_order, "contactId") == field_or_null(e.new_order, "contactId");
    if (auto r = same ? correct_points(conn, shop_id, e) : move_points(conn, shop_id, e); !r) return r;
  }
  // Points into the OrderEdit held by `edit`, so it is valid for the rest of this function; null
  // stands for no old contact.
  const Json* old_contact = e.old_contact ? &*e.old_contact : nullptr;
  if (auto r = move_promotion_use_on_order_update(conn, e.old_order, e.new_order, e.new_contact, old_contact); !r)
    return r;
  if (auto r = copy_return_reminder(conn, e); !r) return r;
  if (auto r = follow_last_orders(conn, shop_id, e, payload); !r) return r;
  // The copy read at the start: its address is as it was before any write.
  if (!non_null_member_of(e.changed, "addressToShip")) return {};
  return remember_shipping_address(conn, e.new_order, contact_id_text(e.new_contact), e.new_contact);
}

}  // namespace mirel
