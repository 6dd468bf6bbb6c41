// POST /notify/report/activityData over HTTP: the body's refusals, the
// period's limits, the header texts, and a sale with its later payment made
// through the payment route showing as one entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sell_order/pay_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kPath = "/notify/report/activityData";

TJson body(TJson changes = TJson::object()) {
  TJson b = {{"startTime", "2025-01-01T00:00:00.000Z"}, {"endTime", "2025-01-08T00:00:00.000Z"},
             {"arrayStatus", {5, 7}}, {"timeType", "time"}, {"clientGMTOffset", -7}};
  for (auto it = changes.begin(); it != changes.end(); ++it) b[it.key()] = it.value();
  return b;
}

TEST(ActivityRequest, Refusals) {
  ShopFixture fx;
  const TJson validate = refusal(kInvalidDataMessage);
  const std::vector<TJson> bad = {
      {{"startTime", "soon"}},        {{"endTime", nullptr}},          {{"arrayStatus", TJson::array()}},
      {{"arrayStatus", {1.5}}},       {{"arrayStatus", {"abc"}}},      {{"arrayStatus", {"inf"}}},
      {{"arrayStatus", {true}}},      {{"timeType", "Time"}},          {{"clientGMTOffset", " -7"}},
      {{"clientGMTOffset", nullptr}}, {{"employeeId", ""}},            {{"employeeId", 5}}};
  for (const TJson& change : bad) EXPECT_EQ(fx.post(kPath, body(change)), validate) << change.dump();
  EXPECT_EQ(fx.post(kPath, TJson::array()), validate);
  EXPECT_EQ(fx.post(kPath, body({{"endTime", "2025-01-08T00:00:00.001Z"}})),
            refusal("Chỉ hỗ trợ tối đa 1 tuần, vui lòng thu hẹp khoảng thời gian"));
  EXPECT_EQ(fx.post(kPath, body({{"endTime", "2024-12-31T23:59:59.999Z"}})),
            refusal("Khoảng thời gian xuất báo cáo không hợp lệ"));
  EXPECT_EQ(fx.server->post(kPath, body()), TJson({{"error", "not auth"}}));
  // Exactly seven days, statuses as texts and floats, the offset as a text.
  EXPECT_TRUE(ok(fx.post(kPath, body({{"arrayStatus", {"5", 7.0}}, {"clientGMTOffset", "-7"}, {"employeeId", nullptr}}))));
}

TEST(ActivityRequest, MetaTexts) {
  ShopFixture fx;
  struct Case {
    TJson change;
    std::string status_text;
    std::string employee;
  };
  const std::vector<Case> cases = {
      {TJson::object(), "Đã giao/Đã trả đồ, Đã trả hàng", "Tất cả nhân viên"},
      {{{"arrayStatus", {57, 1}}}, "Đã giao/Đã trả đồ, Đã trả hàng", "Tất cả nhân viên"},
      {{{"arrayStatus", {8, 3}}, {"employeeId", fx.session.ownerId}}, "8, Từ chối", "Chủ Shop"},
      {{{"arrayStatus", {" 4", 4, 1}}, {"employeeId", "stranger"}}, "Đang xử lý/Đang thuê, Chờ xác nhận", "stranger"},
  };
  for (const Case& c : cases) {
    const TJson reply = fx.post(kPath, body(c.change));
    ASSERT_TRUE(ok(reply)) << reply.dump();
    const TJson& meta = reply["meta"];
    std::vector<std::string> keys;
    for (auto it = meta.begin(); it != meta.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"shopName", "startTime", "endTime", "employeeName", "timeType",
                                              "statusText", "clientGMTOffset"}));
    EXPECT_EQ(meta["statusText"], c.status_text) << c.change.dump();
    EXPECT_EQ(meta["employeeName"], c.employee);
    EXPECT_EQ(meta["startTime"], "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(meta["clientGMTOffset"], -7);
    EXPECT_EQ(reply["rows"], TJson::array());
  }
  EXPECT_EQ(fx.post(kPath, body({{"clientGMTOffset", "-7"}}))["meta"]["clientGMTOffset"], "-7");
}

TEST(ActivityRequest, SaleWithItsLaterPayment) {
  PayShop shop;
  const std::string sale = shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}});
  const TJson paid = shop.pay({{"orderId", sale}, {"typeOfMoneyId", "5be899f0-d00b-5992-8d6e-0f4da70c5d86"},
                               {"moneyPay", 200000}, {"orderName", "Sell_Order"}});
  ASSERT_TRUE(ok(paid)) << paid.dump();
  const TJson reply = shop.post(kPath, body({{"startTime", time_from_now(-24 * 60)}, {"endTime", time_from_now(60)},
                                             {"arrayStatus", {4}}}));
  ASSERT_TRUE(ok(reply)) << reply.dump();
  ASSERT_EQ(reply["rows"].size(), 1u) << reply.dump();
  const TJson& row = reply["rows"][0];
  EXPECT_EQ(row["key"], "order:" + sale);
  EXPECT_EQ(row["transaction"], "Bán hàng");
  EXPECT_EQ(row["transactionCode"], "HD7");
  EXPECT_EQ(row["customerName"], "Khách Lan");
  EXPECT_EQ(row["income"], 200000);
  EXPECT_NE(row["eventText"].get<std::string>().find("Thu 200.000 ("), std::string::npos) << row.dump();
}

}  // namespace
