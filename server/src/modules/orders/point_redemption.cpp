#include "modules/orders/point_redemption.hpp"

#include <string>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kRedeemNotValid = "REDEEM_DATA_NOT_VALID";
constexpr std::int64_t kStatusReceived = 5;

// The points the customer may spend: what they hold now and, on an edit for
// the same customer, the points this order spent (they come back) less the
// points a received order earned (they go with the edit).
double available_points(const Json& body, const Json& customer, const Json* stored) {
  double points = 0.0;
  if (stored != nullptr && read_string_field(body, "contactId") == read_string_field(*stored, "contactId")) {
    points = number_field_in(member_of(*stored, "redeemInfo"), "pointValue");
    if (integer_field(*stored, "statusOfOrder") == kStatusReceived)
      points -= number_field(*stored, "rewardPoint");
  }
  return points + number_field(customer, "rewardPoint");
}

// Points exchanged at the shop's fixed rate (redeemId = the shop's own id).
bool matches_direct_redeem(const Json& settings, const Json* info, double points, double money) {
  if (!truthy_field(settings, "enableDirectRedeem") || info == nullptr || !info->is_object()) return false;
  const Json* direct = member_of(*info, "isDirectRedeem");
  if (direct == nullptr || !direct->is_boolean() || !direct->get<bool>()) return false;
  if (!compare_loose_values(member_of(*info, "redeemValue"), member_of(settings, "valueDirectRedeem"))) return false;
  const double spent = number_field(*info, "pointValue");
  return points >= spent && money == spent * number_field(settings, "valueDirectRedeem");
}

// One offer of the shop's redeemCamps: the client's info must name it as it
// stands, the customer must hold the points, and the money must be exact.
bool matches_offer(const Json& body, const Json& offer, const Json* info, double points, double money) {
  if (info == nullptr) return false;
  const Json empty = Json::object();
  const Json& taken = info->is_object() ? *info : empty;
  if (!compare_loose_values(member_of(taken, "redeemType"), member_of(offer, "redeemType")) ||
      !compare_loose_values(member_of(taken, "redeemValue"), member_of(offer, "redeemValue")))
    return false;
  if (!(points >= number_field(taken, "pointValue"))) return false;
  const double value = number_field(taken, "redeemValue");
  if (read_opt_string_field(offer, "redeemType") == "$") return money == value;
  return money * 100 == value * number_field(body, "productAmount");
}

}  // namespace

Status check_point_redemption(const Json& body, const Json& shop, const Json& customer, const Json* stored_order) {
  const std::string redeem_id = read_string_field(body, "redeemId");
  if (redeem_id.empty()) {
    if (truthy_field(body, "redeemInfo") || truthy_field(body, "moneyRedeem")) return fail_code(kRedeemNotValid);
    return {};
  }
  const double points = available_points(body, customer, stored_order);
  const Json* info = truthy_member_of(body, "redeemInfo");
  const double money = number_field_or_nan(body, "moneyRedeem");
  const Json* settings = get_object_field(shop, "pointSettings");
  if (read_opt_string_field(shop, "shopId") == redeem_id) {
    if (settings == nullptr) return fail_code(kRedeemNotValid);
    if (matches_direct_redeem(*settings, info, points, money)) return {};
  }
  if (settings == nullptr) return fail_code(kRedeemNotValid);
  // The first offer naming the id decides; later ones with the same id are not tried.
  for (const Json& offer : array_field_or_empty(*settings, "redeemCamps")) {
    if (!offer.is_object() || read_string_field(offer, "redeemId") != redeem_id) continue;
    if (matches_offer(body, offer, info, points, money)) return {};
    return fail_code(kRedeemNotValid);
  }
  return fail_code(kRedeemNotValid);
}

}  // namespace mirel
