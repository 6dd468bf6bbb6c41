// Times as report screens send them: the three readings of
// normalize_time_text in their order, and moving an RFC 3339 time.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/client_time.hpp"

using namespace mirel;

TEST(ClientTimeText, ReadsEachFormInItsOrder) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"2024-01-01", "2023-12-31T17:00:00.000Z"},
      {"2024-01-01 07:00:00", "2024-01-01T00:00:00.000Z"},
      {" 2024-01-01T00:00:00.000Z ", "2024-01-01T00:00:00.000Z"},
      {"1704067200000", "2024-01-01T00:00:00.000Z"},
      {"-1000", "1969-12-31T23:59:59.000Z"},
      {"+1704067200000.9", "2024-01-01T00:00:00.000Z"},
      {"1.2.3", std::nullopt},
      {"9e99", std::nullopt},  // "e" is no digit: not a number shape, no browser date either
      {"99999999999999999999", std::nullopt},  // beyond the dates of the text form
      {"Mon Jan 01 2024 07:00:00 GMT+0700 (Indochina Time)", "2024-01-01T00:00:00.000Z"},
      {"Mon Jan 01 2024 07:00:00 GMT 0700 (Indochina Time)", "2024-01-01T00:00:00.000Z"},
      {"Mon Jan 01 2024 07:00:00 GMT+07:00", "2024-01-01T00:00:00.000Z"},
      {"Sun Dec 31 2023 20:00:00 GMT-0500", "2024-01-01T01:00:00.000Z"},
      {"Tue Jan 01 2024 07:00:00 GMT+0700", std::nullopt},  // the weekday does not fit
      {"Mon Feb 30 2024 07:00:00 GMT+0700", std::nullopt},
      {"Mon Jan 01 2024 07:00:00", std::nullopt},
      {"Mon Jan 01 2024 07:00:00 GMT+07", std::nullopt},  // the offset needs its minutes
      {"Mon Jan 01 2024 07:00:00 GMT+07:0", std::nullopt},
      {"Mon Jan 01 2024 07:00:60 GMT+0700", "2024-01-01T00:01:00.000Z"},
      {"Mon Jan 01 2024 07:00:00 GMT+3000", "2023-12-31T01:00:00.000Z"},  // its hours are not checked
      {"Mon Jan 1 2024 07:00:00 GMT+0700", std::nullopt},
      {"Mon Jan 01 2024 07:00:00 GMT+0700 trailing", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_time_text(c.text), c.expected) << c.text;
}

TEST(ClientTimeText, AddSecondsMovesOnlyRfc3339Times) {
  EXPECT_EQ(add_seconds_to_time_text("2024-01-31T00:00:00.000Z", -30 * 86'400), "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(add_seconds_to_time_text("2024-01-01T07:00:00+07:00", 86'400), "2024-01-02T00:00:00.000Z");
  EXPECT_EQ(add_seconds_to_time_text("yesterday", 5), "yesterday");
  EXPECT_EQ(add_seconds_to_time_text("2024-01-01 07:00:00", 5), "2024-01-01 07:00:00");  // no offset: unchanged
}
