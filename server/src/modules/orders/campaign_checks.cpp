#include "modules/orders/campaign_checks.hpp"

#include <array>
#include <cstdint>

#include "modules/orders/order_summaries.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The three campaigns an order may name, in the order they are checked and
// written into mapMarketingCamp.
struct CampaignKind {
  std::string_view id_key, money_key, error_code;
};
constexpr std::array<CampaignKind, 3> kCampaignKinds{{
    {"promotionId", "moneyPromotion", "PROMOTION_DATA_NOT_VALID"},
    {"birthdayId", "moneyBirthday", "BIRTHDAY_DATA_NOT_VALID"},
    {"reminderId", "moneyReminder", "REMINDER_DATA_NOT_VALID"},
}};

// A limit is set when it is true or a number (or numeric text) above 0; a
// set limit's value is read_json_f64 of it.
bool is_limit_set(const Json* limit) {
  if (limit == nullptr) return false;
  if (limit->is_boolean()) return limit->get<bool>();
  return (limit->is_number() || limit->is_string()) && read_json_f64(*limit) > 0;
}

// The limit's value when it is set, else none.
std::optional<double> limit_of(const Json& setting, std::string_view key) {
  const Json* limit = member_of(setting, key);
  if (!is_limit_set(limit)) return std::nullopt;
  return read_json_f64(*limit);
}

bool customer_over_own_limit(const Json& body, const Json& customer, const Json& campaign, double max_per_user) {
  const Json* counts = member_of(customer, "countUsedPromotion");
  if (!is_json_truthy(counts)) return false;
  // The walk-in customer (the shop's own contact) is never limited per person.
  if (read_string_field(customer, "contactId") == read_string_field(body, "shopId")) return false;
  const double used = number_field_or_nan(*counts, read_string_field(campaign, "campId"));
  return used >= max_per_user;
}

std::optional<std::string> check_time_window(const Json& body, const Json& setting) {
  const std::int64_t order_time = time_value_to_millis(field_or_null(body, "time")).value_or(0);
  if (auto opened = truthy_instant_field(setting, "openedAt"); opened && order_time < *opened)
    return "Chưa tới thời điểm sử dụng";
  if (auto expired = truthy_instant_field(setting, "expiredAt"); expired && *expired < order_time)
    return "Vượt quá thời điểm sử dụng";
  return std::nullopt;
}

bool has_campaign_id(const Json& body, std::string_view key) { return !read_string_field(body, key).empty(); }

// The money the order takes off equals what the campaign gives; a missing or
// null amount never does.
bool money_matches(const Json& body, std::string_view money_key, const Json& campaign) {
  return number_field_or_nan(body, money_key) == compute_campaign_discount(body, campaign);
}

const Json* find_campaign(const Json& shop, std::string_view camp_id, bool live_only) {
  for (const Json& campaign : array_field_or_empty(shop, "marketingCamps")) {
    if (!campaign.is_object() || read_string_field(campaign, "campId") != camp_id) continue;
    if (live_only && !(truthy_field(campaign, "active") && truthy_field(campaign, "status"))) continue;
    return &campaign;
  }
  return nullptr;
}

// A promotion the edit keeps: the order's own earlier use is taken out of
// the counts (on copies) and the campaign need no longer be live.
Status check_kept_promotion(const Json& body, const Json& shop, const Json& customer, const Json& stored_order,
                            const std::string& camp_id, Json& campaigns) {
  constexpr std::string_view kCode = kCampaignKinds[0].error_code;
  const Json* campaign = find_campaign(shop, camp_id, false);
  if (campaign == nullptr) return fail_code(kCode);
  Json other_customer = customer.is_object() ? customer : Json::object();
  Json counts = object_field_or_empty(customer, "countUsedPromotion");
  if (read_string_field(customer, "contactId") == read_string_field(stored_order, "contactId")) {
    const double used = number_field_or_nan(counts, camp_id);
    if (used > 0) counts[camp_id] = make_json_number(used - 1);
  }
  other_customer["countUsedPromotion"] = std::move(counts);
  Json other_campaign = *campaign;
  const double used = number_field_in(campaign, "noUsed") - 1;
  other_campaign["noUsed"] = make_json_number(used > 0 ? used : 0.0);
  if (auto message = check_campaign_limits(body, other_customer, other_campaign))
    return fail_message(kCode, std::move(*message));
  if (!money_matches(body, kCampaignKinds[0].money_key, *campaign)) return fail_code(kCode);
  campaigns[camp_id] = *campaign;
  return {};
}

// Both entry points: every named campaign in kind order, the first error
// answering. On an edit (stored_order set) a promotion whose id the stored
// order already carries is checked as a kept promotion.
Status check_named_campaigns(Json& body, const Json& shop, const Json& customer, const Json* stored_order) {
  Json campaigns = Json::object();
  for (const CampaignKind& kind : kCampaignKinds) {
    if (!has_campaign_id(body, kind.id_key)) continue;
    const std::string camp_id = read_string_field(body, kind.id_key);
    Status checked;
    if (stored_order != nullptr && kind.id_key == kCampaignKinds[0].id_key &&
        read_opt_string_field(*stored_order, kind.id_key) == camp_id)
      checked = check_kept_promotion(body, shop, customer, *stored_order, camp_id, campaigns);
    else
      checked = check_campaign_use(body, shop, customer, camp_id, kind.error_code, kind.money_key, campaigns);
    if (!checked) return checked;
  }
  if (!campaigns.empty()) body["mapMarketingCamp"] = std::move(campaigns);
  return {};
}

}  // namespace

Status check_order_campaigns(Json& body, const Json& shop, const Json& customer) {
  return check_named_campaigns(body, shop, customer, nullptr);
}

Status check_order_campaigns_on_update(Json& body, const Json& shop, const Json& customer, const Json& stored_order) {
  return check_named_campaigns(body, shop, customer, &stored_order);
}

Status check_campaign_use(const Json& body, const Json& shop, const Json& customer, std::string_view camp_id,
                          std::string_view error_code, std::string_view money_key, Json& campaigns) {
  const Json* campaign = find_campaign(shop, camp_id, true);
  if (campaign == nullptr) return fail_code(error_code);
  if (auto message = check_campaign_limits(body, customer, *campaign))
    return fail_message(error_code, std::move(*message));
  if (!money_matches(body, money_key, *campaign)) return fail_code(error_code);
  campaigns[std::string(camp_id)] = *campaign;
  return {};
}

std::optional<std::string> check_campaign_limits(const Json& body, const Json& customer, const Json& campaign) {
  if (read_opt_string_field(campaign, "campType") != "promotion") return "Khuyến mãi chưa được hỗ trợ";
  const Json* setting = get_object_field(campaign, "promotionSetting");
  if (setting == nullptr) return std::nullopt;
  if (auto max_use = limit_of(*setting, "maxUse"); max_use && number_field(campaign, "noUsed") >= *max_use)
    return "Vượt quá hạn mức sử dụng";
  if (auto min_amount = limit_of(*setting, "requireMinAmount");
      min_amount && number_field(body, "productAmount") < *min_amount)
    return "Giá trị đơn hàng chưa đủ";
  if (auto per_user = limit_of(*setting, "maxUsePerUser");
      per_user && customer_over_own_limit(body, customer, campaign, *per_user))
    return "Khách hàng này đã sử dụng quá số lần được phép";
  return check_time_window(body, *setting);
}

}  // namespace mirel
