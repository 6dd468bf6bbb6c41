// Reward points of a sale and of a return, including point values that
// cannot divide and base amounts below zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/orders/reward_points.hpp"

using namespace mirel;

namespace {

// Feeds small hand-made orders and shop settings to the two point calculations and compares whole
// numbers; no database is involved. A sale divides its base amount by the shop's point value and
// rounds down, while a return gives a negative number whose size is rounded up. The settings are
// built by points and wrapped by shop_with, whose shop id "shop" doubles as the contact id in the
// cases where the shop is its own customer.
Json shop_with(const Json& settings) { return {{"shopId", "shop"}, {"pointSettings", settings}}; }
// The value is taken as Json so that tests can pass text, null or a number in the same place.
Json points(const char* type, const Json& value) {
  return {{"enable", true}, {"pointType", type}, {"valueGetPoint", value}};
}

TEST(RewardPoints, SaleByPointType) {
  const Json order = {{"contactId", "c1"}, {"netAmount", 250000}, {"transportFee", 30000}, {"otherFee", "20000"}};
  EXPECT_EQ(compute_reward_points(order, shop_with(points("turn", 0)), Json::object(), false, 0), 1);
  // 250000 / 100000 is 2.5, which earns 2.
  EXPECT_EQ(compute_reward_points(order, shop_with(points("netAmount", 100000)), Json::object(), false, 0), 2);
  EXPECT_EQ(compute_reward_points(order, shop_with(points("money", "100000")), Json::object(), false, 0), 2);
  // 250000 less 150000 alone would still earn 1, so the 0 rests on the fees coming off too: with
  // both, 50000 is left.
  EXPECT_EQ(compute_reward_points(order, shop_with(points("money", 100000)), Json::object(), true, 150000), 0);
  EXPECT_EQ(compute_reward_points(order, shop_with(points("netAmount", 100000)), Json::object(), true, 40000), 2);
  EXPECT_EQ(compute_reward_points(order, shop_with(points("other", 1)), Json::object(), false, 0), 0);
}

TEST(RewardPoints, NoPointsCases) {
  const Json settings = shop_with(points("netAmount", 1000));
  const Json order = {{"contactId", "c1"}, {"netAmount", 5000}};
  // 5000 / 1000 earns 5, which shows that these settings do give points before the cases below
  // expect 0.
  EXPECT_EQ(compute_reward_points(order, settings, Json::object(), false, 0), 5);
  EXPECT_EQ(compute_reward_points(Json{{"contactId", "shop"}, {"netAmount", 5000}}, settings, Json::object(), false, 0),
            0);
  EXPECT_EQ(compute_reward_points(order, settings, Json{{"disablePoint", 1}}, false, 0), 0);
  EXPECT_EQ(compute_reward_points(Json{{"netAmount", 5000}, {"redeemInfo", {{"pointValue", "3"}}}}, settings,
                                  Json::object(), false, 0),
            0);
  EXPECT_EQ(compute_reward_points(Json{{"netAmount", 5000}, {"moneyRedeem", 1}}, settings, Json::object(), false, 0),
            0);
  // The number 0 switches points off just as false would.
  EXPECT_EQ(compute_reward_points(order, shop_with({{"enable", 0}, {"pointType", "turn"}}), Json::object(), false, 0),
            0);
  EXPECT_EQ(compute_reward_points(order, Json{{"shopId", "shop"}}, Json::object(), false, 0), 0);
}

// A point value of 0, below 0 or not finite must not give infinite or NaN
// points (stored as null in a balance), and a negative base earns nothing.
TEST(RewardPoints, PointValuesThatCannotDivideAndNegativeBases) {
  const Json order = {{"contactId", "c1"}, {"netAmount", 5000}};
  const Json return_order = {{"contactId", "c1"}, {"netAmount", 2500}};
  for (Json value : {Json(0), Json(-1000), Json("abc"), Json(nullptr), Json("inf"), Json("nan")}) {
    // Kept as a double so that an infinite or NaN result reaches the check and fails it, as NaN
    // equals nothing.
    double sale = compute_reward_points(order, shop_with(points("netAmount", value)), Json::object(), false, 0);
    double back = compute_return_reward_points(return_order, shop_with(points("money", value)));
    EXPECT_EQ(sale, 0) << value.dump();
    EXPECT_EQ(back, 0) << value.dump();
  }
  // Plain division would give -5; a sale never takes points away.
  const Json refund = {{"contactId", "c1"}, {"netAmount", -5000}};
  EXPECT_EQ(compute_reward_points(refund, shop_with(points("netAmount", 1000)), Json::object(), false, 0), 0);
}

TEST(RewardPoints, ReturnsTakePointsBackRoundedUp) {
  // 2.5 points become 3 taken back, where a sale of the same amount would have earned 2.
  EXPECT_EQ(compute_return_reward_points(Json{{"contactId", "c1"}, {"netAmount", 2500}},
                                         shop_with(points("netAmount", 1000))),
            -3);
  // The point that a sale earns by "turn" is not taken back by a return.
  EXPECT_EQ(compute_return_reward_points(Json{{"contactId", "c1"}, {"netAmount", 2500}}, shop_with(points("turn", 1))),
            0);
  EXPECT_EQ(
      compute_return_reward_points(Json{{"contactId", "shop"}, {"netAmount", 2500}}, shop_with(points("money", 1000))),
      0);
}

}  // namespace
