/*
 * Computes point movements and stores the resulting balance and history on the contact. Each
 * movement goes through move_points, which works out the new total, builds the history entry and
 * pushes it into both the contact and `changes`. The contact serves as the running state for the
 * next movement, while `changes` is what reaches the store, in one write at the end of each call.
 * Callers therefore have to chain the movements of one order on the same contact and the same
 * `changes`.
 */
#include "modules/contact/order_points.hpp"

#include <cmath>

#include <fmt/format.h>

#include "modules/contact/event_contact.hpp"
#include "modules/contact/record.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

double reward_point_of(const Json& object) { return number_field(object, "rewardPoint"); }

bool order_is_completed(const Json& order) {
  return integer_field(order, "statusOfOrder") == kOrderCompleted;
}

// One movement of `delta` points, shown as `point`, noted for the order.
void move_points(Json& contact, Json& changes, const Json& order, double point, double delta, std::string_view action,
                 std::string_view type, std::string_view note_pattern) {
  // Worked out before the push changes the contact, so the entry's totalPoint equals the balance
  // after this movement. With a balance of 100, spending 30 records 70, and earning 12 next
  // records 82.
  const double total = reward_point_of(contact) + delta;
  // The pattern is known only at run time, so fmt cannot check it when compiling. It may use one
  // placeholder, the order's display code; a second would throw.
  std::string note = fmt::format(fmt::runtime(note_pattern), order_display_code_text(order));
  push_point_history(contact, changes, build_point_history_entry(order, point, total, action, type, std::move(note)),
                     delta);
}

Status write_point_changes(DbConn& conn, const Json& contact, const Json& changes) {
  if (auto written = update_contact_by_id(conn, contact_id_text(contact), changes); !written)
    return fail(written.error());
  return {};
}

}  // namespace

bool is_point_setting_enabled(const Json& shop) {
  const Json* settings = member_of(shop, "pointSettings");
  return settings && settings->is_object() && truthy_field(*settings, "enable");
}

double redeemed_point_value(const Json& order) {
  // Without a truthy redeemId, a pointValue left in redeemInfo is ignored.
  if (!truthy_field(order, "redeemId")) return 0;
  return number_field(field_or_null(order, "redeemInfo"), "pointValue");
}

Json build_point_history_entry(const Json& order, double point, double total_point, std::string_view action,
                               std::string_view type, std::string note) {
  return Json{{"time", format_now_iso()},
              {"employeeId", field_or_null(order, "employeeId")},
              {"orderId", field_or_null(order, "orderId")},
              {"point", make_json_number(point)},
              {"totalPoint", make_json_number(total_point)},
              {"action", action},
              {"type", type},
              {"note", std::move(note)}};
}

void push_point_history(Json& contact, Json& changes, Json entry, double delta) {
  // The list is rebuilt with the new entry first and the old ones behind it in their order, so
  // after two movements the later one stands in front.
  Json history = Json::array({std::move(entry)});
  for (const Json& old : clone_json_array_field(contact, "historyRedeems")) history.push_back(old);
  // Reads the old balance, so it has to come before the contact's rewardPoint is replaced below.
  const Json balance = make_json_number(reward_point_of(contact) + delta);
  contact["historyRedeems"] = history;
  contact["rewardPoint"] = balance;
  changes["historyRedeems"] = std::move(history);
  changes["rewardPoint"] = balance;
}

void clamp_reward_point_in_changes(Json& changes) {
  const Json* balance = member_of(changes, "rewardPoint");
  // Without a rewardPoint in `changes` nothing is added, so a call without movements does not
  // reset the balance to 0.
  if (balance && read_json_f64(*balance) < 0) changes["rewardPoint"] = 0;
}

bool contact_takes_points(const Json& contact, std::string_view shop_id, const Json& shop) {
  return contact_id_text(contact) != shop_id && is_point_setting_enabled(shop) &&
         !truthy_field(contact, "disablePoint");
}

Status apply_new_order_points(DbConn& conn, std::string_view shop_id, const Json& order, const Json& shop,
                              Json& contact) {
  // A contact outside the scheme is a success without any write, not an error.
  if (!contact_takes_points(contact, shop_id, shop)) return {};
  Json changes = Json::object();
  if (const double spent = redeemed_point_value(order); spent != 0)
    move_points(contact, changes, order, spent, -spent, kPointCreateSellOrder, kPointConsume, "Đổi điểm cho đơn {}");
  if (const double earned = reward_point_of(order); earned != 0 && order_is_completed(order))
    move_points(contact, changes, order, earned, earned, kPointCreateSellOrder, kPointReward, "Điểm thưởng từ đơn {}");
  // Clamped once, after both movements. With a balance of 10, 30 spent and 25 earned, the running
  // total goes to -20 and then 5, and 5 is stored. Clamping in between would store 25.
  clamp_reward_point_in_changes(changes);
  return write_point_changes(conn, contact, changes);
}

// The contact comes by value, so the movements stay in this copy and the caller's contact keeps
// its old balance.
Status apply_status_change_points(DbConn& conn, std::string_view shop_id, double earned, const Json& order,
                                  std::int64_t new_status, Json contact, const Json& shop) {
  if (!contact_takes_points(contact, shop_id, shop)) return {};
  Json changes = Json::object();
  if (new_status == kOrderCancelled) {
    if (truthy_field(order, "redeemId")) {
      const double spent = redeemed_point_value(order);
      move_points(contact, changes, order, spent, spent, kPointCancelSellOrder, kPointReward,
                  "Hoàn điểm do hủy đơn {}");
    }
    // Tests the status held by the order itself, not new_status, which is cancelled here: only a
    // completed order has earned points to take back. If 30 were spent and 12 earned, a balance of
    // 82 goes to 112 and then 100.
    if (const double own = reward_point_of(order); own != 0 && order_is_completed(order))
      move_points(contact, changes, order, own, -own, kPointCancelSellOrder, kPointConsume,
                  "Thu hồi điểm thưởng do hủy đơn {}");
  } else if (new_status == kOrderCompleted && earned != 0) {
    move_points(contact, changes, order, earned, earned, kPointCreateSellOrder, kPointReward, "Điểm thưởng từ đơn {}");
  }
  // A change to some other status also ends here, with `changes` empty.
  return write_point_changes(conn, contact, changes);
}

Status apply_return_order_points(DbConn& conn, std::string_view shop_id, const Json& payload, bool is_cancel) {
  const Json& order = field_or_null(payload, "returnOrder");
  auto customer = find_payload_customer_contact(conn, payload, "returnOrder");
  if (!customer) return fail(customer.error());
  if (!*customer) return {};
  auto shop = select_row_by_pk(conn, "Shops", shop_id);
  if (!shop) return fail(shop.error());
  Json& contact = **customer;
  // A missing shop row stands as an empty object, which has no pointSettings, so the call ends
  // without moving points.
  if (!contact_takes_points(contact, shop_id, *shop ? **shop : Json::object())) return {};
  Json changes = Json::object();
  if (const double points = reward_point_of(order); points != 0) {
    if (is_cancel)
      move_points(contact, changes, order, std::fabs(points), std::fabs(points), kPointCancelReturnOrder, kPointReward,
                  "Hoàn điểm vì hủy trả hàng, mã trả hàng {}");
    else
      move_points(contact, changes, order, std::fabs(points), points, kPointCreateReturnOrder, kPointConsume,
                  "Trừ điểm thưởng vì trả hàng, mã trả hàng {}");
  }
  clamp_reward_point_in_changes(changes);
  return write_point_changes(conn, contact, changes);
}

}  // namespace mirel
