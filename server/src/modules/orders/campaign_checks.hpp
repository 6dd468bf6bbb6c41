#pragma once
// The marketing campaigns an order names (promotion, birthday and reminder
// offers): each must be a live campaign of the shop whose limits allow the
// order and whose discount equals the money the order takes off. The only
// change is the body's mapMarketingCamp.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Create: every named campaign through check_campaign_use; the first error
// answers (PROMOTION_/BIRTHDAY_/REMINDER_DATA_NOT_VALID).
Status check_order_campaigns(Json& body, const Json& shop, const Json& customer);

// Update: as create, except that a promotion the edit keeps unchanged is
// checked with the order's own earlier use taken out of the counts.
Status check_order_campaigns_on_update(Json& body, const Json& shop, const Json& customer, const Json& stored_order);

// One campaign: found live in the shop, limits allow it, discount equals
// body[money_key] exactly; on success a copy goes into campaigns[camp_id].
Status check_campaign_use(const Json& body, const Json& shop, const Json& customer, std::string_view camp_id,
                          std::string_view error_code, std::string_view money_key, Json& campaigns);

// The Vietnamese message of the first limit that refuses the order, or none.
std::optional<std::string> check_campaign_limits(const Json& body, const Json& customer, const Json& campaign);

}  // namespace mirel
