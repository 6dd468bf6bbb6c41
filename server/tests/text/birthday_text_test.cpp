// A contact's birthday text (text/birthday_text.hpp): the one reading the
// contact's stored form and the shop's day trackers share, and its written
// form.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/birthday_text.hpp"

using namespace mirel;

TEST(BirthdayText, ReadsAndWritesEachText) {
  const struct {
    const char* text;
    std::optional<std::string> written;
  } cases[] = {
      {" 5/7 ", "05/07"},
      {"05/07", "05/07"},
      {"5/7/1990", "05/07/1990"},
      {"31/12", "31/12"},
      {"29/2", "29/02"},  // without a year, 29 February is a day
      {"29/02/2024", "29/02/2024"},
      {"29/2/2000", "29/02/2000"},
      {"29/2/2023", std::nullopt},
      {"29/2/1900", std::nullopt},
      {"30/2", std::nullopt},
      {"31/4", std::nullopt},
      {"0/1", std::nullopt},
      {"1/0", std::nullopt},
      {"1/13", std::nullopt},
      {"1/2/0990", "01/02/990"},  // the year written as a number
      {"1/1/0001", "01/01/1"},
      {"1/1/0000", std::nullopt},
      {"001/1", std::nullopt},
      {"1/001", std::nullopt},
      {"1/1/990", std::nullopt},
      {"1/1/19900", std::nullopt},
      {"1/1/", std::nullopt},
      {"1/1/1990/", std::nullopt},
      {"/1", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"1-1", std::nullopt},
      {"+1/1", std::nullopt},
      {"1 /1", std::nullopt},
      {"\xC2\xA0" "1/1\xE3\x80\x80", "01/01"},  // Unicode white space around
      {"\xEF\xBC\x91/1", std::nullopt},         // a full-width digit
  };
  for (const auto& c : cases) {
    const std::optional<BirthdayDate> date = read_birthday_text(c.text);
    EXPECT_EQ(date.has_value(), c.written.has_value()) << c.text;
    if (date && c.written) {
      EXPECT_EQ(birthday_text(*date), *c.written) << c.text;
    }
  }
  const std::optional<BirthdayDate> date = read_birthday_text("5/7/1990");
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->day, 5);
  EXPECT_EQ(date->month, 7);
  EXPECT_EQ(date->year, 1990);
  EXPECT_EQ(read_birthday_text("29/2")->year, std::nullopt);
}
