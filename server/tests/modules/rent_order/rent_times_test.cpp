// Rent times cut down to the shop's billing grain (local days or minutes),
// and the flags of a line's product.
#include <gtest/gtest.h>

#include "modules/rent_order/rent_times.hpp"
#include "modules/orders/line_products.hpp"
#include "text/time.hpp"

using namespace mirel;

namespace {

std::int64_t at(const char* text) { return *time_value_to_millis(Json(text)); }

Json by_day(Json offset) {
  Json shop = {{"billSettings", {{"rentByDay", true}}}};
  if (!offset.is_discarded()) shop["offsetGMT"] = std::move(offset);
  return shop;
}

TEST(RentTimes, DayAndMinuteGrains) {
  struct Case {
    const char* name;
    Json shop;
    const char* time;
    const char* rounded;
  };
  const Json missing = Json(Json::value_t::discarded);
  const std::vector<Case> cases = {
      {"minute", Json::object(), "2024-03-01T10:15:59.999Z", "2024-03-01T10:15:00.000Z"},
      {"minute, rentByDay 1", Json{{"billSettings", {{"rentByDay", 1}}}}, "2024-03-01T10:15:30Z",
       "2024-03-01T10:15:00.000Z"},
      {"minute, rentByDay text", Json{{"billSettings", {{"rentByDay", "true"}}}}, "2024-03-01T10:15:30Z",
       "2024-03-01T10:15:00.000Z"},
      {"minute before 1970", Json::object(), "1969-12-31T23:59:30.500Z", "1969-12-31T23:59:00.000Z"},
      {"day at 07:00 local", by_day(7), "2024-03-01T00:00:00.000Z", "2024-02-29T17:00:00.000Z"},
      {"day at 23:59 local", by_day(7), "2024-03-01T16:59:59.999Z", "2024-02-29T17:00:00.000Z"},
      {"day at local midnight", by_day(7), "2024-03-01T17:00:00.000Z", "2024-03-01T17:00:00.000Z"},
      {"offset missing", by_day(missing), "2024-03-01T16:59:59.999Z", "2024-02-29T17:00:00.000Z"},
      {"offset null", by_day(nullptr), "2024-03-01T00:00:00.000Z", "2024-02-29T17:00:00.000Z"},
      {"offset 0 stays 0", by_day(0), "2024-03-01T23:00:00.000Z", "2024-03-01T00:00:00.000Z"},
      {"offset text", by_day(" 7 "), "2024-03-01T00:00:00.000Z", "2024-02-29T17:00:00.000Z"},
      {"offset unreadable", by_day("abc"), "2024-03-01T23:00:00.000Z", "2024-03-01T00:00:00.000Z"},
      {"offset 5.5", by_day(5.5), "2024-03-01T20:00:00.000Z", "2024-03-01T18:30:00.000Z"},
      {"local time text", by_day(7), "2024-03-01 08:00:00", "2024-02-29T17:00:00.000Z"},
      {"day before 1970", by_day(7), "1969-12-31T16:00:00.000Z", "1969-12-30T17:00:00.000Z"},
      {"day before 1970, after midnight", by_day(7), "1969-12-31T18:00:00.000Z", "1969-12-31T17:00:00.000Z"},
  };
  for (const Case& c : cases) {
    const Json time = c.time;
    EXPECT_EQ(round_rent_time(&time, c.shop), at(c.rounded)) << c.name;
  }
  const Json not_time = "soon";
  EXPECT_EQ(round_rent_time(&not_time, Json::object()), std::nullopt);
  EXPECT_EQ(round_rent_time(nullptr, Json::object()), std::nullopt);
}

TEST(RentTimes, EarlierOnlyWhenBothAreTimes) {
  const Json minute = Json::object();
  const Json a = "2024-03-01T10:15:59.999Z";
  const Json b = "2024-03-01T10:15:00.000Z";
  const Json c = "2024-03-01T10:14:59.999Z";
  const Json not_time = "x";
  EXPECT_FALSE(is_rent_time_earlier(&a, &b, minute));
  EXPECT_FALSE(is_rent_time_earlier(&b, &a, minute));
  EXPECT_TRUE(is_rent_time_earlier(&a, &c, minute));
  EXPECT_FALSE(is_rent_time_earlier(&c, &a, minute));
  EXPECT_FALSE(is_rent_time_earlier(&a, &not_time, minute));
  EXPECT_FALSE(is_rent_time_earlier(nullptr, &c, minute));
  // Same local day: not earlier under day billing.
  EXPECT_FALSE(is_rent_time_earlier(&a, &c, by_day(7)));
}

TEST(RentTimes, LineProductFlags) {
  const Json line = {{"Product", {{"yes", "false"}, {"zero", 0}, {"none", nullptr}, {"list", Json::array()}}}};
  EXPECT_TRUE(line_product_flag(line, "yes"));
  EXPECT_TRUE(line_product_flag(line, "list"));
  EXPECT_FALSE(line_product_flag(line, "zero"));
  EXPECT_FALSE(line_product_flag(line, "none"));
  EXPECT_FALSE(line_product_flag(line, "missing"));
  EXPECT_FALSE(line_product_flag(Json{{"Product", nullptr}}, "yes"));
  EXPECT_FALSE(line_product_flag(Json::object(), "yes"));
}

}  // namespace
