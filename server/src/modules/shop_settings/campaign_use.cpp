/*
 * Moves the use counts of a shop's campaigns when an order is created, cancelled or given another
 * promotion. Each of the three entry points first works out from the order which campaign ids
 * matter and returns early, without touching the shop, when nothing would change. Otherwise it
 * passes a per-campaign callback to edit_campaign_use, which runs it over the whole list, and
 * add_campaign_use does the arithmetic on the entries that match.
 */
#include "modules/shop_settings/campaign_use.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Adds `amount` to the entry's noUsed; a use count never falls below 0.
void add_campaign_use(Json& campaign, double amount) {
  if (!campaign.is_object()) return;
  auto it = campaign.find("noUsed");
  // A missing or non-number count is taken as 0, so the first use of such an entry stores 1.
  double used = it != campaign.end() && it->is_number() ? it->get<double>() : 0.0;
  // Only a decrease is clamped: 3 with -1 gives 2, and 0 with -1 stays 0.
  double next = amount < 0 ? std::max(used + amount, 0.0) : used + amount;
  campaign["noUsed"] = make_json_number(next);
}

// Hands every campaign of the shop to `count` and writes the list back
// (NOT_EXIST_SHOP when the shop has no row).
Status edit_campaign_use(DbConn& conn, std::string_view shop_id, const std::function<void(Json& campaign)>& count) {
  auto written = edit_shop_list(conn, shop_id, "marketingCamps", [&](Json& camps) -> Status {
    for (Json& camp : camps) count(camp);
    return {};
  });
  if (!written) return fail(written.error());
  return {};
}

}  // namespace

Status count_campaign_use_of_new_order(DbConn& conn, std::string_view shop_id, const Json& order) {
  // These point into `order`, which outlives the edit below.
  std::vector<const Json*> offers;
  for (std::string_view key : {"promotionId", "birthdayId", "reminderId"}) {
    const Json& value = field_or_null(order, key);
    if (is_value_truthy(value)) offers.push_back(&value);
  }
  if (offers.empty()) return {};
  return edit_campaign_use(conn, shop_id, [&](Json& camp) {
    const Json& id = field_or_null(camp, "campId");
    // One match is enough, so an order with the same id as promotion and birthday offer adds 1,
    // not 2.
    bool used = std::any_of(offers.begin(), offers.end(),
                            [&](const Json* offer) { return json_values_loosely_equal(id, *offer); });
    if (used) add_campaign_use(camp, 1);
  });
}

Status release_campaign_use_of_cancelled_order(DbConn& conn, const Json& order, std::string_view shop_id,
                                               std::string_view fallback_shop_id) {
  const Json& promotion = field_or_null(order, "promotionId");
  if (!is_value_truthy(promotion)) return {};
  std::string_view shop = shop_id.empty() ? fallback_shop_id : shop_id;
  return edit_campaign_use(conn, shop, [&](Json& camp) {
    if (json_values_loosely_equal(field_or_null(camp, "campId"), promotion)) add_campaign_use(camp, -1);
  });
}

Status update_campaign_use_of_changed_order(DbConn& conn, std::string_view shop_id, const Json& old_order,
                                            const Json& new_order) {
  const Json& old_promotion = field_or_null(old_order, "promotionId");
  const Json& new_promotion = field_or_null(new_order, "promotionId");
  // Covers two orders that both lack a promotion as well as an unchanged one.
  if (json_values_loosely_equal(old_promotion, new_promotion)) return {};
  return edit_campaign_use(conn, shop_id, [&](Json& camp) {
    const Json& id = field_or_null(camp, "campId");
    // For a change from A (3 uses) to B (0 uses), A ends at 2 and B at 1.
    if (json_values_loosely_equal(id, old_promotion)) add_campaign_use(camp, -1);
    if (json_values_loosely_equal(id, new_promotion)) add_campaign_use(camp, 1);
  });
}

}  // namespace mirel
