// The marketing campaigns an order names: the limits of a campaign, the
// exact discount, the first error of the three kinds, and an edit keeping its
// promotion with its own use taken out of the counts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modules/orders/order_summaries.hpp"
#include "modules/orders/campaign_checks.hpp"

using namespace mirel;

namespace {

// Builds a live promotion of a fixed 50000 off that has not been used yet. The members of extra
// are written last and so replace the defaults, as with an active of false or another campType.
Json campaign(const std::string& id, const Json& setting = Json::object(), const Json& extra = Json::object()) {
  Json c = {{"campId", id},        {"active", true},         {"status", 1}, {"campType", "promotion"},
            {"discountType", "$"}, {"discountValue", 50000}, {"noUsed", 0}, {"promotionSetting", setting}};
  for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
  return c;
}

// The fixed time is the point around which the opening and expiry cases are set, and 300000 is the
// base of every percentage below.
Json order(const Json& fields = Json::object()) {
  Json body = {{"shopId", "S"}, {"productAmount", 300000}, {"time", "2026-05-10T10:00:00Z"}};
  for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
  return body;
}

// Has used P once already, so a per-customer limit of 1 is reached for P but not for Q. The
// contactId differs from the shop's "S"; a customer whose contactId equals the shopId is the
// walk-in one.
const Json kCustomer = {{"contactId", "C"}, {"countUsedPromotion", {{"P", 1}}}};

// The limits are tested here without the money check or the search for the campaign in the shop.
TEST(CampaignLimits, FirstRefusingLimitGivesItsMessage) {
  struct Case {
    const char* name;
    Json campaign;
    Json body;
    Json customer;
    // No value means that no limit refuses. A use count equal to the limit is already too many:
    // 100 of 100 is refused, 99 of "100" passes, and a limit of true acts as 1. Opening and expiry
    // are themselves allowed moments, and one second outside them is refused. A time without a
    // zone is read seven hours ahead of UTC, so an opening at 17:00:00 is exactly the order's
    // 10:00:00Z.
    std::optional<std::string> message;
  } cases[] = {
      {"not a promotion", campaign("P", {}, {{"campType", "birthday"}}), order(), kCustomer,
       "Khuyến mãi chưa được hỗ trợ"},
      {"no settings", campaign("P", nullptr), order(), kCustomer, std::nullopt},
      {"max use reached", campaign("P", {{"maxUse", 100}}, {{"noUsed", 100}}), order(), kCustomer,
       "Vượt quá hạn mức sử dụng"},
      {"max use not reached", campaign("P", {{"maxUse", "100"}}, {{"noUsed", 99}}), order(), kCustomer, std::nullopt},
      {"max use 0 is no limit", campaign("P", {{"maxUse", 0}}, {{"noUsed", 5}}), order(), kCustomer, std::nullopt},
      {"max use true", campaign("P", {{"maxUse", true}}, {{"noUsed", 1}}), order(), kCustomer,
       "Vượt quá hạn mức sử dụng"},
      {"amount too small", campaign("P", {{"requireMinAmount", 200000}}), order({{"productAmount", 199999}}), kCustomer,
       "Giá trị đơn hàng chưa đủ"},
      {"amount enough", campaign("P", {{"requireMinAmount", 200000}}), order({{"productAmount", "200000"}}), kCustomer,
       std::nullopt},
      {"customer used it", campaign("P", {{"maxUsePerUser", 1}}), order(), kCustomer,
       "Khách hàng này đã sử dụng quá số lần được phép"},
      {"walk-in never limited", campaign("P", {{"maxUsePerUser", 1}}), order(),
       Json{{"contactId", "S"}, {"countUsedPromotion", {{"P", 9}}}}, std::nullopt},
      {"no count for it", campaign("Q", {{"maxUsePerUser", 1}}), order(), kCustomer, std::nullopt},
      {"before opening", campaign("P", {{"openedAt", "2026-05-10T10:00:01Z"}}), order(), kCustomer,
       "Chưa tới thời điểm sử dụng"},
      {"at opening", campaign("P", {{"openedAt", "2026-05-10T17:00:00"}}), order(), kCustomer, std::nullopt},
      {"after expiry", campaign("P", {{"expiredAt", "2026-05-10T09:59:59Z"}}), order(), kCustomer,
       "Vượt quá thời điểm sử dụng"},
      {"at expiry", campaign("P", {{"expiredAt", "2026-05-10T10:00:00Z"}}), order(), kCustomer, std::nullopt},
      {"empty expiry is no end", campaign("P", {{"expiredAt", ""}}), order(), kCustomer, std::nullopt},
      {"unreadable order time counts 0", campaign("P", {{"openedAt", "2026-01-01"}}), order({{"time", "soon"}}),
       kCustomer, "Chưa tới thời điểm sử dụng"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_campaign_limits(c.body, c.customer, c.campaign), c.message) << c.name;
}

TEST(CampaignDiscount, FixedPercentAndCap) {
  const Json body = order();
  EXPECT_EQ(compute_campaign_discount(body, campaign("P")), 50000);
  // A percentage given as text works like a number: 10% of 300000 = 30000.
  const Json pct = {{"discountType", "%"}, {"discountValue", "10"}};
  EXPECT_EQ(compute_campaign_discount(body, pct), 30000);
  // A discountType of null is treated as a percentage. 10% would give 30000, and limitValue cuts
  // that to 20000.
  Json capped = campaign("P", {{"limitValue", 20000}}, {{"discountType", nullptr}, {"discountValue", 10}});
  EXPECT_EQ(compute_campaign_discount(body, capped), 20000);
  capped["campType"] = "birthday";  // the cap is a promotion's only
  EXPECT_EQ(compute_campaign_discount(body, capped), 30000);
  // The cap only lowers a discount: with 90000 allowed, the fixed 50000 stays 50000.
  EXPECT_EQ(compute_campaign_discount(body, campaign("P", {{"limitValue", 90000}})), 50000);
  // A missing discountValue, or a campaign that is no object at all, gives a discount of 0 and not
  // an error.
  EXPECT_EQ(compute_campaign_discount(body, Json{{"discountType", "$"}}), 0);
  EXPECT_EQ(compute_campaign_discount(body, Json("P")), 0);
}

// The shop holds P twice, first switched off and then live, so a search that stopped at the first
// matching id would find the wrong one. B takes 10% off, which is 30000 of the default order, and
// R a fixed 50000. The test framework builds a new fixture for each test, so a test may change the
// shop freely.
struct OrderCampaigns : ::testing::Test {
  Json shop = {{"shopId", "S"},
               {"marketingCamps",
                {campaign("P", {}, {{"active", false}}), campaign("P"),
                 campaign("B", {}, {{"discountType", "%"}, {"discountValue", 10}}), campaign("R")}}};

  // Puts code and message into one string, which lets a case tell a refusal without a message from
  // one that carries the text of a limit.
  static std::string error_of(const Status& s) {
    if (s) return "ok";
    return s.error().code() + (s.error().message().empty() ? "" : ": " + s.error().message());
  }
};

// The money sent has to equal the computed discount: 49999 against 50000 is refused, "50000" as
// text passes and null does not. An empty id names no campaign, so the moneyPromotion of 1 beside
// it is not looked at.
TEST_F(OrderCampaigns, CreateChecksEachNamedCampaign) {
  struct Case {
    const char* name;
    Json fields;
    std::string result;
  } cases[] = {
      {"none named", {{"moneyPromotion", 1}, {"promotionId", ""}}, "ok"},
      {"the live copy of an id is used", {{"promotionId", "P"}, {"moneyPromotion", 50000}}, "ok"},
      {"money must be exact", {{"promotionId", "P"}, {"moneyPromotion", 49999}}, "PROMOTION_DATA_NOT_VALID"},
      {"money as text", {{"promotionId", "P"}, {"moneyPromotion", "50000"}}, "ok"},
      {"money null", {{"promotionId", "P"}, {"moneyPromotion", nullptr}}, "PROMOTION_DATA_NOT_VALID"},
      {"unknown birthday", {{"birthdayId", "X"}, {"moneyBirthday", 0}}, "BIRTHDAY_DATA_NOT_VALID"},
      {"percent birthday", {{"birthdayId", "B"}, {"moneyBirthday", 30000}}, "ok"},
      {"reminder fails after promotion",
       {{"promotionId", "P"}, {"moneyPromotion", 50000}, {"reminderId", "R"}, {"moneyReminder", 1}},
       "REMINDER_DATA_NOT_VALID"},
  };
  for (const Case& c : cases) {
    Json body = order(c.fields);
    // The body is an ordinary variable because the check writes into it; the next expectation
    // reads what was written. In the reminder case the promotion alone is fine, yet no map may be
    // left behind.
    EXPECT_EQ(error_of(check_order_campaigns(body, shop, kCustomer)), c.result) << c.name;
    // Only a check that passes with a campaign named writes the map.
    EXPECT_EQ(body.contains("mapMarketingCamp"), c.result == "ok" && c.name != std::string("none named")) << c.name;
  }
}

// The body names the reminder first, but the map starts with the promotion: the order of the kinds
// decides, not the order of the request's keys.
TEST_F(OrderCampaigns, UsedCampaignsAreCopiedInKindOrder) {
  Json body = order({{"reminderId", "R"}, {"moneyReminder", 50000}, {"promotionId", "P"}, {"moneyPromotion", 50000}});
  ASSERT_EQ(error_of(check_order_campaigns(body, shop, kCustomer)), "ok");
  ASSERT_EQ(body["mapMarketingCamp"].size(), 2u);
  EXPECT_EQ(body["mapMarketingCamp"].begin().key(), "P");
  // Index 1 is the live copy of P; the campaign is copied whole.
  EXPECT_EQ(body["mapMarketingCamp"]["P"], shop["marketingCamps"][1]);
}

// The money is the right 50000, so only the limits can refuse. The code comes from the kind that
// named the campaign, the text from the limit.
TEST_F(OrderCampaigns, ALimitMessageTravelsWithTheKindsCode) {
  shop["marketingCamps"].push_back(campaign("N", {}, {{"campType", "other"}}));
  Json body = order({{"birthdayId", "N"}, {"moneyBirthday", 50000}});
  EXPECT_EQ(error_of(check_order_campaigns(body, shop, kCustomer)),
            "BIRTHDAY_DATA_NOT_VALID: Khuyến mãi chưa được hỗ trợ");
}

// P is used up, both for the shop (1 of 1) and for this customer (1 of 1), and is switched off
// too. The edit still passes because the stored order is that one use: without it both counts are
// 0. Being switched off does not hinder a promotion the order already has.
TEST_F(OrderCampaigns, AnEditKeepingItsPromotionDoesNotCountItsOwnUse) {
  shop["marketingCamps"] =
      Json::array({campaign("P", {{"maxUse", 1}, {"maxUsePerUser", 1}}, {{"noUsed", 1}, {"active", false}}),
                   campaign("Q", {}, {{"active", false}})});
  const Json stored = {{"contactId", "C"}, {"promotionId", "P"}};
  Json body = order({{"promotionId", "P"}, {"moneyPromotion", 50000}});
  EXPECT_EQ(error_of(check_order_campaigns_on_update(body, shop, kCustomer, stored)), "ok");
  EXPECT_EQ(body["mapMarketingCamp"]["P"]["noUsed"], 1);  // the stored copy, not the adjusted one
  EXPECT_EQ(kCustomer["countUsedPromotion"]["P"], 1);

  // The same request as a new order is refused, since no stored order vouches for the inactive
  // campaign. There is no limit message, only the code.
  Json fresh = order({{"promotionId", "P"}, {"moneyPromotion", 50000}});
  EXPECT_EQ(error_of(check_order_campaigns(fresh, shop, kCustomer)), "PROMOTION_DATA_NOT_VALID");

  // Another customer's use of it still counts against this one.
  const Json other = {{"contactId", "D"}, {"promotionId", "P"}};
  // With two uses on record, taking one out would still leave 1 of 1, so the shop-wide limit
  // refuses.
  shop["marketingCamps"][0]["noUsed"] = 2;
  EXPECT_EQ(error_of(check_order_campaigns_on_update(body, shop, kCustomer, other)),
            "PROMOTION_DATA_NOT_VALID: Vượt quá hạn mức sử dụng");

  // Moving to another promotion gets no such leniency: Q is switched off and is not the one
  // stored.
  Json changed = order({{"promotionId", "Q"}, {"moneyPromotion", 50000}});
  EXPECT_EQ(error_of(check_order_campaigns_on_update(changed, shop, kCustomer, stored)), "PROMOTION_DATA_NOT_VALID");
  // Puts the count back so that the limits pass again and the wrong money is the only reason left
  // to refuse.
  shop["marketingCamps"][0]["noUsed"] = 1;
  Json wrong_money = order({{"promotionId", "P"}, {"moneyPromotion", 1}});
  EXPECT_EQ(error_of(check_order_campaigns_on_update(wrong_money, shop, kCustomer, stored)),
            "PROMOTION_DATA_NOT_VALID");
}

}  // namespace
