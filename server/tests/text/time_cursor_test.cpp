// The cursor the time readers walk (text/time_cursor.hpp): each step on a
// table of texts, what it gives and what it leaves to read.
#include "text/time_cursor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace mirel;

TEST(TimeTextCursor, DigitsTakeWhatStandsWithinTheirBounds) {
  const struct {
    const char* text;
    std::size_t min, max;
    std::optional<std::int64_t> value;
    const char* left;
  } cases[] = {
      {"2024-03", 4, 4, 2024, "-03"},
      {"20245", 4, 4, 2024, "5"},  // no more than max
      {"202", 4, 4, std::nullopt, "202"},
      {"7:05", 1, 2, 7, ":05"},
      {"007", 1, 2, 0, "7"},
      {"", 1, 2, std::nullopt, ""},
      {"+5", 1, 2, std::nullopt, "+5"},  // no sign
      {"\xd9\xa3", 1, 2, std::nullopt, "\xd9\xa3"},  // another script's digit (U+0663) is none
      {"999999999999999999x", 1, 18, 999999999999999999, "x"},
  };
  for (const auto& c : cases) {
    TimeTextCursor r(c.text);
    EXPECT_EQ(r.digits(c.min, c.max), c.value) << c.text;
    EXPECT_EQ(r.rest(), c.left) << c.text;
  }
}

TEST(TimeTextCursor, AFractionGivesMillisecondsCut) {
  const struct {
    const char* text;
    std::int64_t millis;
    const char* left;
  } cases[] = {
      {".5Z", 500, "Z"},   {".12", 120, ""}, {".1239", 123, ""},
      {".9999Z", 999, "Z"},  // cut, never rounded
      {".Z", 0, ".Z"},     // a "." alone is left for the next step
      {"Z", 0, "Z"},       {"", 0, ""},
  };
  for (const auto& c : cases) {
    TimeTextCursor r(c.text);
    EXPECT_EQ(r.fraction(), c.millis) << c.text;
    EXPECT_EQ(r.rest(), c.left) << c.text;
  }
}

TEST(TimeTextCursor, OffsetsInEachForm) {
  using F = OffsetForm;
  const struct {
    const char* text;
    OffsetForm form;
    std::optional<std::int64_t> seconds;  // none: no offset
    bool done;                            // read to the end
  } cases[] = {
      {"+07:00", F::HoursColonMinutes, 7 * 3600, true},
      {"-01:30", F::HoursColonMinutes, -(3600 + 1800), true},
      {"+0700", F::HoursColonMinutes, std::nullopt, false},
      {"+07", F::HoursColonMinutes, std::nullopt, false},
      {"+07", F::HoursMaybeMinutes, 7 * 3600, true},
      {"+0730", F::HoursMaybeMinutes, 7 * 3600 + 1800, true},
      {"+07:", F::HoursMaybeMinutes, std::nullopt, false},  // a colon wants two digits
      {"+07:3", F::HoursMaybeMinutes, std::nullopt, false},
      {"+07", F::HoursMinutes, std::nullopt, false},
      {"-0130", F::HoursMinutes, -(3600 + 1800), true},
      {"+99:99", F::HoursColonMinutes, 99 * 3600 + 99 * 60, true},  // not checked against a day
      {"+7", F::HoursMaybeMinutes, std::nullopt, false},
      {"Z", F::HoursMaybeMinutes, std::nullopt, false},  // a Z is the forms' own
  };
  for (const auto& c : cases) {
    TimeTextCursor r(c.text);
    const auto offset = r.offset(c.form);
    EXPECT_EQ(offset ? std::optional(offset->seconds()) : std::nullopt, c.seconds) << c.text;
    if (offset) {
      EXPECT_EQ(r.done(), c.done) << c.text;
    }
  }
  TimeTextCursor r("+99:00");
  EXPECT_FALSE(r.offset(OffsetForm::HoursColonMinutes)->within_day());
}

TEST(TimeTextCursor, CharactersAndWords) {
  TimeTextCursor r("T08 pm");
  EXPECT_FALSE(r.eat('t'));
  EXPECT_TRUE(r.eat('T'));
  EXPECT_EQ(r.eat_any("Zz"), std::nullopt);
  EXPECT_EQ(r.take(2), "08");
  EXPECT_EQ(r.eat_any(" \t"), ' ');
  EXPECT_FALSE(r.eat("pmx"));
  EXPECT_EQ(r.rest(), "pm");
  EXPECT_TRUE(r.eat("pm"));
  EXPECT_TRUE(r.done());
  EXPECT_EQ(r.take(3), "");  // fewer at the end
  EXPECT_FALSE(r.eat('x'));
}
