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
