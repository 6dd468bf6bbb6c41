#pragma once
// The one cursor the readers of time and date texts walk (text/time.cpp,
// text/written_time.cpp, text/client_time.cpp, text/birthday_text.cpp): a
// form is read field by field, left to right. A step that does not match
// gives false or none, and the reader then refuses its form, wherever the
// cursor stands.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/ascii_digit.hpp"

namespace mirel {

// The ways an offset from UTC is written after its sign.
enum class OffsetForm {
  HoursColonMinutes,  // +07:00 (RFC 3339)
  HoursMaybeMinutes,  // +07, +0700, +07:00
  HoursMinutes,       // +0700, +07:00
};

// An offset as written: its sign and two-digit hours and minutes, not
// checked against a day (a reader that needs hours 0..23 and minutes 0..59
// asks within_day).
struct WrittenOffset {
  std::int64_t sign = 1;  // -1 west of UTC
  std::int64_t hours = 0;
  std::int64_t minutes = 0;

  bool within_day() const { return hours <= 23 && minutes <= 59; }
  std::int64_t seconds() const { return sign * (hours * 3600 + minutes * 60); }
};

class TimeTextCursor {
 public:
  explicit TimeTextCursor(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }
  // What is left to read (a form whose next field another reader takes,
  // after trimming it, say).
  std::string_view rest() const { return text_.substr(at_); }

  // `c` at the cursor: true, stepped past it.
  bool eat(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // `word` at the cursor: true, stepped past it.
  bool eat(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // One of the characters of `set` at the cursor: that character, stepped
  // past it.
  std::optional<char> eat_any(std::string_view set) {
    if (at_ >= text_.size() || set.find(text_[at_]) == std::string_view::npos) return std::nullopt;
    return text_[at_++];
  }
  // The next `count` characters (fewer at the end of the text), stepped
  // past them.
  std::string_view take(std::size_t count) {
    const std::string_view taken = text_.substr(at_, count);
    at_ += taken.size();
    return taken;
  }
  // Between `min` and `max` (at most 18) decimal digits, as many as stand
  // there: their number; none when fewer than `min` do.
  std::optional<std::int64_t> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::int64_t value = 0;
    while (n < max && at_ + n < text_.size() && is_ascii_digit(text_[at_ + n]))
      value = value * 10 + (text_[at_ + n++] - '0');
    if (n < min) return std::nullopt;
    at_ += n;
    return value;
  }
  // An optional fraction of a second: "." and one or more digits give
  // milliseconds (the first three digits; the others are cut, never
  // rounded). 0 when no "." followed by a digit stands here: a "." alone is
  // left for the form's next step to refuse.
  std::int64_t fraction() {
    if (at_ + 1 >= text_.size() || text_[at_] != '.' || !is_ascii_digit(text_[at_ + 1])) return 0;
    ++at_;
    std::int64_t millis = 0;
    for (std::size_t n = 0; at_ < text_.size() && is_ascii_digit(text_[at_]); ++n, ++at_)
      if (n < 3) millis += (text_[at_] - '0') * (n == 0 ? 100 : n == 1 ? 10 : 1);
    return millis;
  }
  // "+" or "-", two digits of hours, then the minutes as `form` writes them
  // (a colon is always followed by two digits); none when the text does not
  // match. A "Z" is no offset here: the forms that take one eat it first.
  std::optional<WrittenOffset> offset(OffsetForm form) {
    const std::optional<char> sign = eat_any("+-");
    if (!sign) return std::nullopt;
    WrittenOffset offset;
    offset.sign = *sign == '-' ? -1 : 1;
    const std::optional<std::int64_t> hours = digits(2, 2);
    if (!hours) return std::nullopt;
    offset.hours = *hours;
    const bool colon = eat(':');
    if (!colon && form == OffsetForm::HoursColonMinutes) return std::nullopt;
    const std::optional<std::int64_t> minutes = digits(2, 2);
    if (!minutes && (colon || form != OffsetForm::HoursMaybeMinutes)) return std::nullopt;
    offset.minutes = minutes.value_or(0);
    return offset;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace mirel
