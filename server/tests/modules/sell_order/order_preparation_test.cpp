// The order-level body rules and the small steps of the sale create and
// update paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_edits.hpp"
#include "modules/sell_order/order_body_rules.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr std::int64_t kNow = 1'715'040'000'000;  // 2024-05-07T00:00:00Z
constexpr std::int64_t kMinute = 60'000;

struct FixedClock : ::testing::Test {
  FixedClock() { set_test_clock(kNow); }
  ~FixedClock() override { set_test_clock(std::nullopt); }
};

const Json kValidBody = {{"enableWholeSalePrice", false},
                         {"contactId", "c"},
                         {"moneyPromotion", 0},
                         {"moneyDiscount", 0},
                         {"productAmount", 0},
                         {"netAmount", 0},
                         {"time", kNow},
                         {"transportFee", 0},
                         {"SellLines", Json::array()}};

std::string check_body(Json body) {
  const auto rules = sell_order_body_rules();
  auto ok = trim_and_check_fields(body, rules);
  return ok ? "ok" : ok.error().text();
}

Json body_with(const char* key, const Json& value) { return with_members(kValidBody, {{key, value}}); }

using OrderBodyRules = FixedClock;

TEST_F(OrderBodyRules, KindsNullsAndRequiredFields) {
  EXPECT_EQ(sell_order_body_rules().size(), 29u);
  struct Case {
    const char* key;
    Json value;
    std::string expected;
  } cases[] = {
      {"note", nullptr, "ok"},
      {"note", 5, "validate"},
      {"note", "", "ok"},
      {"moneyPromotion", "12", "ok"},
      {"moneyPromotion", "-1", "validate"},
      {"moneyPromotion", "x", "validate"},
      {"moneyPromotion", -0.5, "validate"},
      {"priceListId", 2.5, "validate"},
      {"priceListId", "2.5", "validate"},
      {"priceListId", -3, "ok"},
      {"priceListId", "3", "ok"},
      {"priceListId", nullptr, "validate"},
      {"enableWholeSalePrice", "true", "ok"},
      {"enableWholeSalePrice", "TRUE", "validate"},
      {"enableWholeSalePrice", 1, "validate"},
      {"enableWholeSalePrice", kDrop, "validate"},
      {"discountValue", -20, "ok"},
      {"moneyRedeem", nullptr, "validate"},
      {"moneyRedeem", kDrop, "ok"},
      {"time", kNow + 9 * kMinute, "ok"},
      {"time", kDrop, "validate"},
      {"time", "not a time", "validate"},
      {"appointmentTime", kNow, "ok"},
      {"appointmentTime", "soon", "validate"},
      {"SellLines", Json::object(), "validate"},
      {"addressToShip", nullptr, "ok"},
      {"extraInfo", nullptr, "validate"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_body(body_with(c.key, c.value)), c.expected) << c.key << " " << c.value;
  EXPECT_EQ(check_body(body_with("time", kNow + 10 * kMinute)), "validate: Thời gian không được phép ở tương lai!");
}

TEST_F(OrderBodyRules, UnnamedKeysAreDroppedAndValuesKeptAsSent) {
  Json body = body_with("kindOfOrder", 1);
  body["moneyPromotion"] = "12";
  const auto rules = sell_order_body_rules();
  ASSERT_TRUE(trim_and_check_fields(body, rules));
  EXPECT_FALSE(body.contains("kindOfOrder"));
  EXPECT_EQ(body["moneyPromotion"], "12");
}

TEST(OrderPreparation, WhetherAStoredOrderMayBeEdited) {
  struct Case {
    Json status, return_level;
    bool locked;
    std::string expected;
  } cases[] = {
      {6, 1, false, "STATUS_INVALID_UPDATE"},  // the status comes first
      {5, 0, false, "ok"},
      {5, 0, true, "STATUS_INVALID_UPDATE"},
      {4, 2, false, "UPDATE_ORDER_HAS_RETURN"},
      {"6.9", 0, false, "STATUS_INVALID_UPDATE"},
      {1, "nan", false, "UPDATE_ORDER_HAS_RETURN"},
      {1, nullptr, false, "ok"},
  };
  for (const Case& c : cases) {
    auto ok = check_order_editable(Json{{"statusOfOrder", c.status}, {"returnLevel", c.return_level}}, c.locked);
    EXPECT_EQ(ok ? "ok" : ok.error().text(), c.expected) << c.status << " " << c.return_level;
  }
}

using OrderKind = FixedClock;

TEST_F(OrderKind, TheFirstLineDecidesRepairOrSale) {
  const std::string note = R"({"priceCost":5,"deviceName":"iPhone","errorInfo":"vỡ màn"})";
  struct Case {
    const char* what;
    Json order;
    std::vector<Json> lines;
    std::string expected;
  } cases[] = {
      {"repair with a JSON note",
       {{"metaInfo", {{"x", 1}}}},
       {{{"productId", "S"}, {"note", note}}},
       R"({"metaInfo":{"errorInfo":"vỡ màn","deviceName":"iPhone"},"kindOfOrder":2})"},
      {"repair with a plain note",
       Json::object(),
       {{{"productId", "S"}, {"note", "broken"}}},
       R"({"kindOfOrder":2,"metaInfo":{}})"},
      {"repair product later", Json::object(), {{{"productId", "p"}}, {{"productId", "S"}}}, R"({"kindOfOrder":1})"},
      {"sale at an empty desk id", {{"deskId", ""}}, {{{"productId", "p"}}}, R"({"deskId":"","kindOfOrder":1})"},
      {"sale at a desk",
       {{"deskId", "d1"}},
       {{{"productId", "p"}}},
       R"({"deskId":"d1","kindOfOrder":1,"metaInfo":{"endTime":"2024-05-07T00:00:00.000Z"}})"},
      {"no lines", Json::object(), {}, R"({"kindOfOrder":1})"},
  };
  for (Case& c : cases) {
    set_order_kind_and_meta_info("S", c.order, c.lines);
    EXPECT_EQ(c.order.dump(), c.expected) << c.what;
  }
  EXPECT_EQ(read_repair_device_name(std::vector<Json>{{{"note", note}}}), "iPhone");
  EXPECT_EQ(read_repair_device_name(std::vector<Json>{{{"note", "broken"}}}), std::nullopt);
}

TEST(OrderPreparation, PaymentsBeforeAQuantitiesAndNotes) {
  const std::vector<Json> pays{{{"time", kNow}}, {{"time", kNow - 1}}, Json::object(), {{"time", "bad"}}};
  EXPECT_EQ(count_pays_before(pays, kNow), 3u);
  EXPECT_EQ(total_line_quantity(std::vector<Json>{{{"quantity", 2}}, {{"quantity", "1.5"}}, Json::object()}), 3.5);
  EXPECT_EQ(note_or_stored_note(std::nullopt, Json{{"note", 5}}), "5");
  EXPECT_EQ(note_or_stored_note("new", Json{{"note", 5}}), "new");
  EXPECT_EQ(note_or_stored_note(std::nullopt, Json{{"note", nullptr}}), std::nullopt);
  EXPECT_EQ(copy_change_status_time(Json::object()), nullptr);
}

}  // namespace
