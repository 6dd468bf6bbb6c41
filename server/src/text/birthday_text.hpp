#pragma once
// A contact's birthday as its text is written: "DD/MM", or "DD/MM/YYYY"
// when the year is known. The contact keeps the written form of each valid
// text, and the shop's day trackers count the day and month of the same
// texts, so both read them here.
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

struct BirthdayDate {
  int day = 1;
  int month = 1;
  std::optional<int> year;  // 1..9999 when given
};

// The date of a birthday text, trimmed of Unicode white space: one or two
// digits of the day, "/", one or two of the month, then optionally "/" and
// exactly four of the year (0000 refused). The date must be on the calendar
// (is_calendar_date: 29 February without a year is one). None for any other
// text.
std::optional<BirthdayDate> read_birthday_text(std::string_view text);

// The written form of a birthday: day and month of two digits each, and the
// year as a plain number ("05/03/1990"; a year 0042 is written 42).
std::string birthday_text(const BirthdayDate& date);

}  // namespace mirel
