// The shop's repair counters through the sell-order routes: repairs rung up
// done or already in repair, then finished and cancelled, and after every
// step each counter holds the repair orders in its status; the sub-status
// moves a repair between fixing and fixed only while it is in repair.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kMoveTime = "2024-05-07T02:30:00.000Z";

struct RepairShop : CreateShop {
  // A repair order (its first line the shop's repair service) of the order
  // type: 1 is done at once, 2 goes into repair.
  std::string repair(int order_type) {
    return created(sale(session.shopId, {CreateShop::line(session.shopId, 1, 200000)}, {{"orderType", order_type}}))
        .value("orderId", "");
  }
  void move(const std::string& id, int target, const char* time = kMoveTime) {
    TJson body = {{"orderId", id}, {"statusOfOrder", target}, {"time", time}};
    if (target == kOrderCompleted) body.update({{"moneyPay", 0}, {"moneyFromCustomer", 0}});
    const TJson answer = post("/sellOrder/updateStatus", body);
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }
  void sub_status(const std::string& id, int sub) {
    EXPECT_EQ(put("/sellOrder/changeSubStatus", {{"orderId", id}, {"subStatus", sub}}), TJson({{"error", nullptr}}));
  }
  // Every numeric column of the shop row that moved since `before`.
  std::map<std::string, double> moved_since(const Json& before) {
    std::map<std::string, double> out;
    const Json now = shop();
    for (const auto& [key, value] : now.items())
      if (value.is_number() && value != before.value(key, Json())) out[key] = value.get<double>() - number_of(before, key.c_str());
    return out;
  }
  // Each repair counter of the shop, and the repair orders its status holds.
  std::map<std::string, double> counters() {
    std::map<std::string, double> out;
    const Json s = shop();
    for (const char* key :
         {"noRepairOrderNew", "noRepairOrderFixing", "noRepairOrderFixed", "noRepairOrderDone", "noRepairOrderCancel"})
      out[key] = number_of(s, key);
    return out;
  }
  std::map<std::string, double> repairs_by_status() {
    std::map<std::string, double> out = {{"noRepairOrderNew", 0}, {"noRepairOrderFixing", 0}, {"noRepairOrderFixed", 0},
                                         {"noRepairOrderDone", 0}, {"noRepairOrderCancel", 0}};
    for (const Json& order : rows("SellOrders", {StoreFilter::Eq("kindOfOrder", kOrderKindRepair)})) {
      const double status = number_of(order, "statusOfOrder");
      if (status == kOrderConfirmed) out["noRepairOrderNew"] += 1;
      if (status == kOrderDelivering)
        out[number_of(order, "subStatus") == kRepairFixed ? "noRepairOrderFixed" : "noRepairOrderFixing"] += 1;
      if (status == kOrderCompleted) out["noRepairOrderDone"] += 1;
      if (status == kOrderCancelled) out["noRepairOrderCancel"] += 1;
    }
    return out;
  }
};

TEST(ShopRepairCounters, EachHoldsTheRepairsInItsStatusFromTheirBirth) {
  RepairShop shop;
  const std::string done = shop.repair(1);
  EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << "born done";
  EXPECT_EQ(shop.counters()["noRepairOrderDone"], 1);
  const std::string fixing = shop.repair(2);
  const std::string cancelled = shop.repair(2);
  EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << "born in repair";
  EXPECT_EQ(shop.counters()["noRepairOrderFixing"], 2);

  struct Step {
    const std::string& order;
    int target;
  };
  const Step steps[] = {{done, kOrderCancelled}, {fixing, kOrderCompleted}, {cancelled, kOrderCancelled}};
  for (const Step& step : steps) {
    shop.move(step.order, step.target);
    EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << "moved to " << step.target;
  }
  EXPECT_EQ(shop.counters(), (std::map<std::string, double>{{"noRepairOrderNew", 0},
                                                            {"noRepairOrderFixing", 0},
                                                            {"noRepairOrderFixed", 0},
                                                            {"noRepairOrderDone", 1},
                                                            {"noRepairOrderCancel", 2}}));
}

TEST(ShopRepairCounters, SubStatusMovesARepairBetweenFixingAndFixedOnlyInRepair) {
  RepairShop shop;
  // Two pre-orders (status 2) taken into repair. A sub-status change stamps
  // an order's status time with the server's fixed clock, after which no
  // status move is in time: the cancelled repair is the second one.
  const std::string order = shop.repair(3);
  const std::string other = shop.repair(3);
  shop.move(order, kOrderDelivering);
  shop.move(other, kOrderDelivering);
  ASSERT_EQ(shop.counters()["noRepairOrderFixing"], 2);
  using Moves = std::map<std::string, double>;
  struct Step {
    const char* what;
    const std::string& order;
    int target_status;  // 0: the status stays
    int sub;
    Moves moved;
  };
  const Step steps[] = {
      {"fixed in repair", order, 0, kRepairFixed, {{"noRepairOrderFixing", -1}, {"noRepairOrderFixed", 1}}},
      {"fixed again", order, 0, kRepairFixed, {}},
      {"back to fixing in repair", order, 0, 110, {{"noRepairOrderFixing", 1}, {"noRepairOrderFixed", -1}}},
      {"cancelled while fixing", other, kOrderCancelled, 0, {{"noRepairOrderFixing", -1}, {"noRepairOrderCancel", 1}}},
      {"fixed while cancelled", other, 0, kRepairFixed, {}},
      {"fixing while cancelled", other, 0, 110, {}},
  };
  for (const Step& step : steps) {
    const Json before = shop.shop();
    if (step.target_status != 0) shop.move(step.order, step.target_status, "2024-05-07T02:45:00.000Z");
    else shop.sub_status(step.order, step.sub);
    Moves moved = shop.moved_since(before);
    moved.erase("updatedAt");
    EXPECT_EQ(moved, step.moved) << step.what;
    EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << step.what;
  }
  EXPECT_EQ(number_of(shop.order_row(order), "subStatus"), 110);
  EXPECT_EQ(number_of(shop.order_row(other), "subStatus"), 110);
}

// Every road of a repair through status 4 with either sub-status, and every
// sub-status change at every status: after each step the counters equal a
// recount of the orders. A repair made fixed while still new enters repair
// as fixed and leaves it from fixed.
TEST(ShopRepairCounters, EqualARecountOnEveryRoadThroughRepair) {
  RepairShop shop;
  // A step is a status to move to, or (negative) a sub-status to set.
  struct Road {
    const char* what;
    int order_type;  // 2: born in repair, 3: born new
    std::vector<int> steps;
  };
  constexpr int F = -kRepairFixed, W = -110;  // fixed, fixing
  const Road roads[] = {
      {"fixed while new, done", 3, {F, kOrderDelivering, kOrderCompleted, W, F, kOrderCancelled, W, F}},
      {"fixed while new, cancelled in repair", 3, {F, kOrderDelivering, kOrderCancelled, F, W}},
      {"fixed then fixing while new, done", 3, {F, W, kOrderDelivering, kOrderCompleted}},
      {"fixing while new, fixed in repair, cancelled", 3, {W, kOrderDelivering, F, kOrderCancelled}},
      {"fixed in repair, back to fixing, done", 3, {kOrderDelivering, F, W, F, kOrderCompleted, kOrderCancelled}},
      {"fixed while new, cancelled while new", 3, {F, kOrderCancelled, W}},
      {"born in repair, fixed, done", 2, {F, F, kOrderCompleted}},
      {"born in repair, fixed, fixing, cancelled", 2, {F, W, kOrderCancelled}},
  };
  // Each move is later than the last: a sub-status change stamps the
  // order's status time with the server's clock (03:00), and a move may be
  // up to ten minutes ahead of it.
  int second = 0;
  for (const Road& road : roads) {
    const std::string order = shop.repair(road.order_type);
    EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << road.what << ": born";
    for (std::size_t i = 0; i < road.steps.size(); ++i) {
      const int step = road.steps[i];
      if (step < 0) {
        shop.sub_status(order, -step);
      } else {
        char time[40];
        std::snprintf(time, sizeof time, "2024-05-07T03:%02d:%02d.000Z", 1 + second / 60, second % 60);
        ++second;
        shop.move(order, step, time);
      }
      EXPECT_EQ(shop.counters(), shop.repairs_by_status()) << road.what << ": step " << i;
    }
  }
  // The repair counts answer what the counters hold.
  const std::map<std::string, double> recount = shop.repairs_by_status();
  const TJson counts = shop.get("/notify/sellOrder/countRepairOrder?startTime=2024-05-01T00:00:00.000Z"
                                "&endTime=2024-05-31T00:00:00.000Z");
  std::map<std::string, double> answered;
  for (const TJson& entry : counts.at("data")) answered[entry.at("statusOfOrder")] = entry.at("quantity");
  EXPECT_EQ(answered["02"], recount.at("noRepairOrderNew"));
  EXPECT_EQ(answered["04"], recount.at("noRepairOrderFixing"));
  EXPECT_EQ(answered["4111"], recount.at("noRepairOrderFixed"));
  EXPECT_EQ(answered["05"], recount.at("noRepairOrderDone"));
  EXPECT_EQ(answered["06"], recount.at("noRepairOrderCancel"));
}

}  // namespace
