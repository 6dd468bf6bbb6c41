// Reward-point redemption on an order body: no redemption, the shop's direct
// rate, the offers of redeemCamps, and the points an edited order gives back.
#include <gtest/gtest.h>

#include <string>

#include "modules/orders/point_redemption.hpp"

using namespace mirel;

namespace {

// Order bodies that claim a point redemption are judged against this one shop, whose settings
// allow the direct rate and list offers. body_with builds the claim and passes reduces the check's
// result to yes or no. A claim holds when its id, its redeemInfo and its money agree with the
// settings and the customer has enough points. For an edit, the stored order is passed as well,
// and its own points shift the balance.
const Json kShop = {{"shopId", "S"},
                    {"pointSettings",
                     {{"enableDirectRedeem", true},
                      {"valueDirectRedeem", 1000},
                      {"redeemCamps",
                       {"not an offer",
                        {{"redeemId", "cash"}, {"redeemType", "$"}, {"redeemValue", 20000}, {"active", false}},
                        {{"redeemId", "pct"}, {"redeemType", "%"}, {"redeemValue", 10}},
                        {{"redeemId", "pct"}, {"redeemType", "$"}, {"redeemValue", 15000}}}}}}};

// Five points at 1000 each are worth 5000, the money the direct cases must claim.
const Json kDirectInfo = {{"isDirectRedeem", true}, {"redeemValue", 1000}, {"pointValue", 5}};
const Json kCashInfo = {{"redeemType", "$"}, {"redeemValue", 20000}, {"pointValue", 10}};
// Ten percent of the 150000 goods amount in body_with gives 15000.
const Json kPctInfo = {{"redeemType", "%"}, {"redeemValue", 10}, {"pointValue", 10}};

// A discarded money value leaves the moneyRedeem key out altogether, which lets a case tell a
// missing amount from a null one.
Json body_with(const Json& redeem_id, const Json& info, const Json& money) {
  Json body = {{"contactId", "C"}, {"productAmount", 150000}, {"redeemId", redeem_id}, {"redeemInfo", info}};
  if (!money.is_discarded()) body["moneyRedeem"] = money;
  return body;
}

// Without a stored order the body counts as a new one. The customer is C in each call; only the
// balance varies.
bool passes(const Json& body, double points, const Json* stored = nullptr, const Json& shop = kShop) {
  const Json customer = {{"contactId", "C"}, {"rewardPoint", points}};
  return check_point_redemption(body, shop, customer, stored).has_value();
}

TEST(PointRedemption, CreateCases) {
  const Json missing(Json::value_t::discarded);
  Json direct_text_flag = kDirectInfo;
  direct_text_flag["isDirectRedeem"] = "true";
  // Without an id the money must be falsy: 0 passes, but the text "0" is a non-empty string and is
  // refused. A direct claim needs 1000 * 5 = 5000 exactly and a balance of at least 5. Two offers
  // share the id "pct"; a claim matching the second fails because the first one found decides.
  struct Case {
    const char* name;
    Json body;
    double points;
    bool pass;
  } cases[] = {
      {"no redemption", body_with(nullptr, nullptr, 0), 0, true},
      {"no redemption but money", body_with(nullptr, nullptr, 5000), 0, false},
      {"empty id is none", body_with("", nullptr, 0), 0, true},
      {"money 0 as text is truthy", body_with("", nullptr, "0"), 0, false},
      {"info without id", body_with(nullptr, kDirectInfo, 0), 0, false},
      {"direct", body_with("S", kDirectInfo, 5000), 10, true},
      {"direct money off by one", body_with("S", kDirectInfo, 4999), 10, false},
      {"direct too few points", body_with("S", kDirectInfo, 5000), 4, false},
      {"direct flag as text", body_with("S", direct_text_flag, 5000), 10, false},
      {"direct money as text", body_with("S", kDirectInfo, "5000"), 10, true},
      {"offer $ (inactive still counts)", body_with("cash", kCashInfo, 20000), 10, true},
      {"offer $ wrong money", body_with("cash", kCashInfo, 19999), 10, false},
      {"offer $ money missing", body_with("cash", kCashInfo, missing), 10, false},
      {"offer % of the goods", body_with("pct", kPctInfo, 15000), 10, true},
      {"offer % off by one", body_with("pct", kPctInfo, 15001), 10, false},
      {"first offer of the id decides", body_with("pct", {{"redeemType", "$"}, {"redeemValue", 15000}}, 15000), 10,
       false},
      {"offer without info", body_with("cash", nullptr, 20000), 10, false},
      {"unknown offer", body_with("nope", kCashInfo, 20000), 10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(passes(c.body, c.points), c.pass) << c.name;
}

TEST(PointRedemption, DirectNeedsSettingsAndFallsBackToAnOfferOfTheShopId) {
  const Json body = body_with("S", kDirectInfo, 5000);
  EXPECT_FALSE(passes(body, 10, nullptr, Json{{"shopId", "S"}}));
  Json disabled = kShop;
  disabled["pointSettings"]["enableDirectRedeem"] = false;
  // With the direct rate off, the id "S" is looked up among the offers, where none has it yet.
  EXPECT_FALSE(passes(body, 10, nullptr, disabled));
  disabled["pointSettings"]["redeemCamps"].push_back({{"redeemId", "S"}, {"redeemType", "$"}, {"redeemValue", 5000}});
  // The same id now names an offer. This redeemInfo has no pointValue, so a balance of 0 is
  // enough.
  EXPECT_TRUE(passes(body_with("S", {{"redeemType", "$"}, {"redeemValue", 5000}}, 5000), 0, nullptr, disabled));
}

TEST(PointRedemption, AnEditCountsTheOrdersOwnPoints) {
  const Json body = body_with("cash", kCashInfo, 20000);
  const Json spent = {{"contactId", "C"}, {"redeemInfo", kCashInfo}, {"statusOfOrder", 1}, {"rewardPoint", 3}};
  EXPECT_TRUE(passes(body, 0, &spent));  // the 10 points it spent come back
  Json received = spent;
  // With a balance of 2 the customer has 2 + 10 - 3 = 9 points, one short of the 10 needed; with 3
  // it is exactly 10. The fraction in 5.9 does not keep the order from counting as received.
  received["statusOfOrder"] = 5.9;  // received: the 3 points it earned go
  EXPECT_FALSE(passes(body, 2, &received));
  EXPECT_TRUE(passes(body, 3, &received));
  Json other_customer = spent;
  // The points belonged to customer D, so C gets nothing back and needs the full 10.
  other_customer["contactId"] = "D";
  EXPECT_FALSE(passes(body, 9, &other_customer));
  EXPECT_TRUE(passes(body, 10, &other_customer));
  // A stored redeemInfo that is no object gives no points back, even if its text looks like a
  // number.
  const Json not_object = {{"contactId", "C"}, {"redeemInfo", "10"}};
  EXPECT_FALSE(passes(body, 9, &not_object));
}

TEST(PointRedemption, RefusalIsTheCodeAlone) {
  auto refused = check_point_redemption(body_with("nope", nullptr, 1), kShop, Json::object(), nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ApiError::Kind::Code);
  EXPECT_EQ(refused.error().code(), "REDEEM_DATA_NOT_VALID");
}

}  // namespace
