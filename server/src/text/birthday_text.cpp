/*
 * Reads a birthday text from left to right with a cursor, giving none at the first part that does
 * not fit, and writes a date back in its padded form.
 */
#include "text/birthday_text.hpp"

#include "text/time.hpp"
#include "text/time_cursor.hpp"
#include "text/values.hpp"

namespace mirel {

std::optional<BirthdayDate> read_birthday_text(std::string_view text) {
  TimeTextCursor c(trim_unicode_whitespace(text));
  const std::optional<std::int64_t> day = c.digits(1, 2);
  if (!day || !c.eat('/')) return std::nullopt;
  const std::optional<std::int64_t> month = c.digits(1, 2);
  if (!month) return std::nullopt;
  std::optional<std::int64_t> year;
  // A second slash commits the text to a year: "05/03/" is refused, while "05/03" is a date
  // without one.
  if (c.eat('/')) {
    year = c.digits(4, 4);
    if (!year || *year < 1) return std::nullopt;
  }
  // The cursor must be at the end, so "05/03/19901" fails on its fifth year digit.
  if (!c.done() || !is_calendar_date(year, *month, *day)) return std::nullopt;
  BirthdayDate date{static_cast<int>(*day), static_cast<int>(*month), std::nullopt};
  if (year) date.year = static_cast<int>(*year);
  return date;
}

std::string birthday_text(const BirthdayDate& date) {
  auto two_digits = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  std::string text = two_digits(date.day) + "/" + two_digits(date.month);
  if (date.year) text += "/" + std::to_string(*date.year);
  return text;
}

}  // namespace mirel
