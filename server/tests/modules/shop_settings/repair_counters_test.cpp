// The shop's repair counters through the sell-order routes: repairs rung up
// done or already in repair, then finished and cancelled, and after every
// step each counter holds the repair orders in its status; the sub-status
// moves a repair between fixing and fixed only while it is in repair.
#include <gtest/gtest.h>

#include <map>
#include <string>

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

}  // namespace
