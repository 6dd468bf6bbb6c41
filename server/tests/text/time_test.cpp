// The one calendar and the time texts (text/time.hpp): the shop's local day
// (UTC+7), its number and first instant on both sides of local midnight and
// before the epoch, where plain division would round toward zero; dates and
// wall clocks at any offset; the forms of a time text, read and written; the
// tests' fixed clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "test_clock.hpp"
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

// Days and dates both ways across the edges a floor division or a leap rule
// gets wrong: the epoch, before it, century years, leap days.
TEST(CivilCalendar, DaysAndDatesBothWays) {
  const struct {
    std::int64_t days;
    std::int64_t year;
    unsigned month, day;
  } cases[] = {
      {0, 1970, 1, 1},          {-1, 1969, 12, 31},      {59, 1970, 3, 1},
      {11016, 2000, 2, 29},     {11017, 2000, 3, 1},     {47541, 2100, 3, 1},  // 2100 is no leap year
      {19782, 2024, 2, 29},     {19722, 2023, 12, 31},   {-719528, 0, 1, 1},
      {2932896, 9999, 12, 31},  {-25508, 1900, 3, 1},
  };
  for (const auto& c : cases) {
    const CivilDate date = civil_from_days(c.days);
    EXPECT_EQ(date.year, c.year) << c.days;
    EXPECT_EQ(date.month, c.month) << c.days;
    EXPECT_EQ(date.day, c.day) << c.days;
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(days_from_civil(2100, 2, 29), days_from_civil(2100, 3, 1));  // not checked: rolls over
}

// Which dates are on the calendar: the leap rules of centuries, 29 February
// of a day and month without a year, months and days out of range, before
// year 0 too; and the weekday on both sides of the epoch.
TEST(CivilCalendar, CalendarDatesAndWeekdays) {
  const struct {
    std::optional<std::int64_t> year;
    std::int64_t month, day;
    bool on_calendar;
  } cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {0, 2, 29, true},     {-100, 2, 29, false}, {-400, 2, 29, true},  {2023, 2, 28, true},
      {{}, 2, 29, true},    {{}, 2, 30, false},   {{}, 4, 31, false},   {{}, 12, 31, true},
      {2025, 4, 30, true},  {2025, 4, 31, false}, {2025, 1, 31, true},  {2025, 1, 32, false},
      {2025, 0, 1, false},  {2025, 13, 1, false}, {2025, 6, 0, false},  {2025, -1, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_calendar_date(c.year, c.month, c.day), c.on_calendar)
        << c.year.value_or(-1) << "-" << c.month << "-" << c.day;
  EXPECT_EQ(weekday_of_days(0), 4u);                              // 1970-01-01, a Thursday
  EXPECT_EQ(weekday_of_days(-4), 0u);                             // 1969-12-28, a Sunday
  EXPECT_EQ(weekday_of_days(-1), 3u);                             // 1969-12-31, a Wednesday
  EXPECT_EQ(weekday_of_days(days_from_civil(2027, 1, 1)), 5u);    // a Friday
  EXPECT_EQ(weekday_of_days(days_from_civil(1900, 3, 1)), 4u);    // a Thursday
}

// Wall clocks at offsets east and west of UTC, fractional offsets, instants
// before the epoch, and the ends of the 64-bit range (saturating, no
// overflow).
TEST(CivilCalendar, WallClockAtOffsets) {
  constexpr std::int64_t kHour = 3'600'000;
  const struct {
    std::int64_t millis;
    std::int64_t offset;
    std::int64_t day;
    std::int64_t year;
    unsigned month, date_day;
    std::int64_t millis_of_day;
  } cases[] = {
      {0, 7 * kHour, 0, 1970, 1, 1, 7 * kHour},
      {17 * kHour, 7 * kHour, 1, 1970, 1, 2, 0},
      {-1, 0, -1, 1969, 12, 31, kDayMillis - 1},
      {0, -5 * kHour, -1, 1969, 12, 31, 19 * kHour},
      {-8 * kHour, 7 * kHour, -1, 1969, 12, 31, 23 * kHour},
      {1'709'164'800'000, 345 * 60'000, 19782, 2024, 2, 29, 345 * 60'000},  // 2024-02-29T00:00Z at +5:45
      {1'735'664'400'000, 7 * kHour, 20089, 2025, 1, 1, 0},                 // 2024-12-31T17:00Z at +7
  };
  for (const auto& c : cases) {
    const WallClock clock = wall_clock_at(c.millis, c.offset);
    EXPECT_EQ(clock.day, c.day) << c.millis;
    EXPECT_EQ(clock.date.year, c.year) << c.millis;
    EXPECT_EQ(clock.date.month, c.month) << c.millis;
    EXPECT_EQ(clock.date.day, c.date_day) << c.millis;
    EXPECT_EQ(clock.millis_of_day, c.millis_of_day) << c.millis;
  }
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(wall_clock_at(kMax, kMax).day, kMax / kDayMillis);
  EXPECT_EQ(wall_clock_at(kMin, -1).day, kMin / kDayMillis - 1);
  EXPECT_GT(wall_clock_at(kMax, kMax).date.year, 9999);
  EXPECT_LT(wall_clock_at(kMin, kMin).date.year, 0);
}

// Local midnight of a date at an offset: month, quarter and year starts,
// leap days, negative offsets, saturating ends.
TEST(CivilCalendar, MidnightAtOffset) {
  constexpr std::int64_t kHour = 3'600'000;
  EXPECT_EQ(midnight_at_offset({2025, 1, 1}, 7 * kHour), 1'735'664'400'000);  // 2024-12-31T17:00Z
  EXPECT_EQ(midnight_at_offset({2024, 2, 29}, 0), 1'709'164'800'000);
  EXPECT_EQ(midnight_at_offset({2024, 3, 1}, 0) - midnight_at_offset({2024, 2, 1}, 0), 29 * kDayMillis);
  EXPECT_EQ(midnight_at_offset({2023, 3, 1}, 0) - midnight_at_offset({2023, 2, 1}, 0), 28 * kDayMillis);
  EXPECT_EQ(midnight_at_offset({1970, 1, 1}, -5 * kHour), 5 * kHour);
  EXPECT_EQ(midnight_at_offset({1969, 12, 31}, 7 * kHour), -31 * kHour);
  for (std::int64_t millis : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1'766'102'400'000}}) {
    const WallClock clock = wall_clock_at(millis, 7 * kHour);
    EXPECT_EQ(midnight_at_offset(clock.date, 7 * kHour), local_day_start_millis(millis)) << millis;
  }
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(midnight_at_offset({1970, 1, 1}, kMin), kMax);
  EXPECT_EQ(midnight_at_offset({1970, 1, 2}, kMax), kMin + kDayMillis + 1);
}

TEST(CivilCalendar, OffsetHoursToMillis) {
  EXPECT_EQ(offset_hours_to_millis(7), 25'200'000);
  EXPECT_EQ(offset_hours_to_millis(5.75), 20'700'000);
  EXPECT_EQ(offset_hours_to_millis(-3.5), -12'600'000);
  EXPECT_EQ(offset_hours_to_millis(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(offset_hours_to_millis(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(offset_hours_to_millis(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(CivilCalendar, Rfc3339ExactRefusesSurroundingWhiteSpace) {
  EXPECT_EQ(parse_rfc3339_exact_millis("2025-01-01T00:00:00Z"), std::optional<std::int64_t>(1'735'689'600'000));
  EXPECT_EQ(parse_rfc3339_exact_millis("2025-01-01 07:00:00+07:00"), std::optional<std::int64_t>(1'735'689'600'000));
  EXPECT_EQ(parse_rfc3339_millis(" 2025-01-01T00:00:00Z"), std::optional<std::int64_t>(1'735'689'600'000));
  for (const char* text : {" 2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z\n", "2025-01-01T00:00Z", "2025-01-01"})
    EXPECT_EQ(parse_rfc3339_exact_millis(text), std::nullopt) << text;
}

TEST(TimeValues, Readings) {
  struct Case {
    Json input;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      // epoch milliseconds
      {0, "1970-01-01T00:00:00.000Z"},
      {1700000000000, "2023-11-14T22:13:20.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1700000000000.5, std::nullopt},
      {1.7e12, std::nullopt},
      {Json::parse("1700000000000.0"), std::nullopt},
      {Json::parse("18446744073709551615"), std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), std::nullopt},  // beyond year 9999
      // local times (UTC+7), with T or a space, and a date alone
      {"2025-01-31", "2025-01-30T17:00:00.000Z"},
      {"2025-01-31 09:15:00", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31T09:15:00", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31T09:15:00.25", "2025-01-31T02:15:00.250Z"},
      {"2025-1-5 7:05:09", "2025-01-05T00:05:09.000Z"},
      // with an offset
      {"2025-01-31T09:15:00+07:00", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31T02:15:00Z", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31 09:15:00.5+07:00", "2025-01-31T02:15:00.500Z"},
      {"2025-01-31 09:15:00+0700", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31 09:15:00-02", "2025-01-31T11:15:00.000Z"},
      {"2025-01-31T02:15:00.123987Z", "2025-01-31T02:15:00.123Z"},  // cut, not rounded
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
      // white space around (Unicode too)
      {" 2025-01-31 ", "2025-01-30T17:00:00.000Z"},
      {"\xC2\xA0" "2025-01-31\t", "2025-01-30T17:00:00.000Z"},
      // no time
      {"31/01/2025", std::nullopt},
      {"", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-01-31T24:00:00Z", std::nullopt},
      {"2025-01-31T09:15:00+07", std::nullopt},  // RFC 3339 needs HH:MM; "T" is not the spaced form
      {"2025-01-31 09:15", std::nullopt},
      // the edges of each form's fields
      {"2025-01-31 09:15:00Z", "2025-01-31T09:15:00.000Z"},      // RFC 3339 takes a space too
      {"2025-01-31t09:15:00z", "2025-01-31T09:15:00.000Z"},
      {"2025-1-31 9:15:00Z", std::nullopt},                      // the spaced form takes no Z
      {"2025-01-31T09:15:00+0700", std::nullopt},                // RFC 3339 needs the colon
      {"2025-01-31T09:15:00-23:59", "2025-02-01T09:14:00.000Z"},
      {"2025-01-31T09:15:00+23:60", std::nullopt},
      {"2025-01-31 09:15:00+24", std::nullopt},
      {"2025-01-31 09:15:00+07:", std::nullopt},
      {"2025-01-31 09:15:00+070", std::nullopt},
      {"2025-01-31T02:15:00.Z", std::nullopt},                   // a point needs a digit
      {"2025-01-31T09:15:00.", std::nullopt},
      {"2025-01-31T9:15:00", "2025-01-31T02:15:00.000Z"},
      {"2025-01-31T09:15:60", std::nullopt},
      {"2025-001-31", std::nullopt},
      {"10000-01-01", std::nullopt},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
      {"0000-01-01T00:00:00+00:01", std::nullopt},               // before year 0
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::object(), std::nullopt},
      {Json::array({1}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_time_value(c.input), c.expected) << c.input.dump();
    // The lenient form keeps a value that is no time as it is.
    EXPECT_EQ(normalize_time_or_keep(c.input), c.expected ? Json(*c.expected) : c.input) << c.input.dump();
  }
  EXPECT_EQ(time_value_to_millis("2023-11-14T22:13:20Z"), 1700000000000);
}

TEST(TimeValues, TestClockDrivesNow) {
  set_test_clock(1700000000123);
  EXPECT_EQ(get_now_millis(), 1700000000123);
  EXPECT_EQ(format_now_iso(), "2023-11-14T22:13:20.123Z");
  advance_test_clock(1000);
  EXPECT_EQ(format_now_iso(), "2023-11-14T22:13:21.123Z");
  set_test_clock(std::nullopt);
  EXPECT_GT(get_now_millis(), 1700000000123);
  EXPECT_TRUE(normalize_time_value(format_now_iso()).has_value());
}
