// The shop's local day (UTC+7): its number and its first instant, on both
// sides of local midnight and before the epoch, where plain division would
// round toward zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "text/time.hpp"

using namespace mirel;

TEST(LocalDay, NumberAndStartAroundLocalMidnight) {
  constexpr std::int64_t kHour = 3'600'000;
  const struct {
    std::int64_t millis;
    std::int64_t day;
    std::int64_t start;
  } cases[] = {
      {0, 0, -7 * kHour},                                  // 07:00 local on 1970-01-01
      {17 * kHour - 1, 0, -7 * kHour},                     // 23:59:59.999 local
      {17 * kHour, 1, 17 * kHour},                         // local midnight of day 1
      {-7 * kHour, 0, -7 * kHour},                         // local midnight of day 0
      {-7 * kHour - 1, -1, -7 * kHour - kDayMillis},       // a millisecond before it
      {-31 * kHour, -1, -7 * kHour - kDayMillis},          // 00:00 local on 1969-12-31
      {1'704'067'200'000, 19723, 1'704'067'200'000 - 7 * kHour},  // 2024-01-01T00:00Z
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_day_of_millis(c.millis), c.day) << c.millis;
    EXPECT_EQ(local_day_start_millis(c.millis), c.start) << c.millis;
    EXPECT_EQ(local_day_start_millis(c.millis), local_day_of_millis(c.millis) * kDayMillis - kLocalOffsetMillis);
  }
}
