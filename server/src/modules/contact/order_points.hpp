#pragma once
// Reward points that orders move onto their customer: earned on completed
// orders, spent on orders that carry a redemption, given back and taken back
// on cancellations and returns. Each movement changes rewardPoint and puts
// an entry at the front of historyRedeems; one call writes the contact once.
//
// A contact takes part only when it is not the walk-in customer (contactId
// text equal to the shop id), the shop's pointSettings.enable is truthy and
// its own disablePoint is not. Run under the raising handler's lock, inside
// the bus's savepoint; store errors are handed back unchanged.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The history actions and types of order movements.
inline constexpr std::string_view kPointCreateSellOrder = "create_sell_order";
inline constexpr std::string_view kPointCancelSellOrder = "cancel_sell_order";
inline constexpr std::string_view kPointCreateReturnOrder = "create_return_order";
inline constexpr std::string_view kPointCancelReturnOrder = "cancel_return_order";
inline constexpr std::string_view kPointUpdateSellOrder = "update_sell_order";
inline constexpr std::string_view kPointReward = "reward";
inline constexpr std::string_view kPointConsume = "consume";

// Whether the Shops row's pointSettings.enable is truthy (false when
// pointSettings is missing or no object).
bool is_point_setting_enabled(const Json& shop);
// The points an order spent: redeemInfo.pointValue when redeemId is truthy
// (0 when missing or unreadable), else 0.
double redeemed_point_value(const Json& order);
// A history entry {time: now, employeeId, orderId (copies of the order's, or
// null), point, totalPoint, action, type, note}.
Json build_point_history_entry(const Json& order, double point, double total_point, std::string_view action,
                               std::string_view type, std::string note);
// Puts the entry at the front of the contact's historyRedeems (a non-list
// starts empty) and sets rewardPoint to the balance plus `delta`, in the
// contact (so later movements see it) and in `changes`.
void push_point_history(Json& contact, Json& changes, Json entry, double delta);
// A rewardPoint below 0 in `changes` becomes 0; the entries keep theirs.
void clamp_reward_point_in_changes(Json& changes);
// Whether the contact takes part in points in this shop (the gate above).
bool contact_takes_points(const Json& contact, std::string_view shop_id, const Json& shop);

// A new order: its spent points (consume), then, when it is completed, its
// earned rewardPoint (reward); the balance clamped at 0. `contact` is left
// with the new balance and history.
Status apply_new_order_points(DbConn& conn, std::string_view shop_id, const Json& order, const Json& shop,
                              Json& contact);
// A status change: to 6 the spent points come back (an entry even for 0)
// and the earned points of an order whose own status is 5 go (not clamped:
// the balance may fall below 0); to 5 `earned` is added when not 0.
Status apply_status_change_points(DbConn& conn, std::string_view shop_id, double earned, const Json& order,
                                  std::int64_t new_status, Json contact, const Json& shop);
// A return order (payload.returnOrder) created (its signed rewardPoint
// added) or cancelled (|rewardPoint| given back); clamped at 0.
Status apply_return_order_points(DbConn& conn, std::string_view shop_id, const Json& payload, bool is_cancel);

}  // namespace mirel
