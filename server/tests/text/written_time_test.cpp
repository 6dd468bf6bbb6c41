// Times written by hand into sheet cells (text/written_time.hpp): the edges
// of each form's fields, in the order the forms are tried.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/written_time.hpp"

using namespace mirel;

TEST(WrittenTimeText, EdgesOfEachForm) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"2024-03-05T08:05Z", "2024-03-05T08:05:00.000Z"},
      {"2024-03-05T08:05z", "2024-03-05T08:05:00.000Z"},
      {"2024-03-05T08:05+07", "2024-03-05T01:05:00.000Z"},
      {"2024-03-05T08:05-0130", "2024-03-05T09:35:00.000Z"},
      {"2024-03-05T08:05+99", "2024-03-01T05:05:00.000Z"},  // an offset's hours are not checked
      {"2024-03-05T08:05:09.5Z", "2024-03-05T08:05:09.500Z"},
      {"2024-03-05 08:05:09+07:00", "2024-03-05T01:05:09.000Z"},
      {"2024-03-05 08:05:60+07:00", "2024-03-05T01:06:00.000Z"},  // a leap second rolls over
      {"2024-3-5T8:05:09.1239", "2024-03-05T01:05:09.123Z"},
      {"2024-03-05T08:05:09.", std::nullopt},
      {"2024-03-05T24:00", std::nullopt},
      {"2024-02-30T08:05", std::nullopt},
      {"2024-03-05 08:05:09+07:", "2005-03-2024T08:05:NaN+07:00"},  // read day first, unchecked
      {"2024/03/05 08:05:09", "2024-03-05T01:05:09.000Z"},
      {"2024/3/5 8:05:60", "2005-03-2024T08:05:60+07:00"},  // no year first: day first
  };
  for (const auto& c : cases) EXPECT_EQ(read_written_time_text(c.text), c.expected) << c.text;
}

// The year-first form "2024/3/5 8:05[:09]" (either '/' or '-' between the
// date's parts, each time part one to nine digits after an optional '+'),
// local: its edges, and texts it refuses, which the day-first form then
// reads as it reads them (unchecked: the year "2024" taken as the day).
TEST(WrittenTimeText, YearFirstForm) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"2024/3/5", "2024-03-04T17:00:00.000Z"},
      {"2024-3-5", "2024-03-04T17:00:00.000Z"},
      {"2024/3-5 8:05", "2024-03-05T01:05:00.000Z"},
      {"2024/000000003/05 +8:+05:+09", "2024-03-05T01:05:09.000Z"},
      {"2024/3/5\t\u00a08:05\u3000", "2024-03-05T01:05:00.000Z"},
      {"2024/3/5 23:59:59", "2024-03-05T16:59:59.000Z"},
      {"02024/3/5", "2005-03-2024T10:00:00+07:00"},
      {"2024/0000000003/5", "2005-03-2024T10:00:00+07:00"},
      {"2024/3/5 8", "2005-03-2024T08:00:00+07:00"},
      {"2024/3/5 8:05:07:01", "2005-03-2024T08:05:07+07:00"},
      {"2024/3/5 24:00", "2005-03-2024T24:00:00+07:00"},
      {"2024/3/5 8:60", "2005-03-2024T08:60:00+07:00"},
      {"2024/3/5 8:05:", "2005-03-2024T08:05:00+07:00"},
      {"2024/3/5 ++8:05", "2005-03-2024TNaN:05:00+07:00"},
      {"2024/3/5 8 :05", "2005-03-2024T08:05:00+07:00"},
      {"2024/2/30", "2030-02-2024T10:00:00+07:00"},
      {"2024/3/5x", std::nullopt},
      {"2024/3/5 ", "2005-03-2024T10:00:00+07:00"},
      {"2024/3/5/6", "2005-03-2024T10:00:00+07:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_written_time_text(c.text), c.expected) << c.text;
}
