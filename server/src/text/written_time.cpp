#include "text/written_time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "text/ascii_digit.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/time_cursor.hpp"
#include "text/values.hpp"

// The times people write by hand into sheet cells, and the serial days
// spreadsheets keep (text/written_time.hpp lists the forms).

namespace mirel {

namespace {

// Days from 1899-12-30 (serial 0 of the 1900 system) to 1970-01-01.
constexpr double kUnixEpochSerial = 25569.0;
constexpr double kSerialMillisBound = 1e15;

// Epoch milliseconds of a calendar date and time (hours, minutes and
// seconds not checked here); none for a date that does not exist or a year
// beyond 30,000 either side of year 0.
std::optional<std::int64_t> written_civil_millis(std::int64_t year, std::int64_t month, std::int64_t day,
                                                 std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                 std::int64_t millis) {
  if (year < -30000 || year > 30000 || !is_calendar_date(year, month, day)) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDayMillis +
         ((hour * 60 + minute) * 60 + second) * 1000 + millis;
}

enum class WrittenZone { Offset, Local };

// Z (either case), or a sign and hours with optional minutes, taken as
// written (an offset of 99 hours is not refused): the offset in
// milliseconds.
std::optional<std::int64_t> read_written_offset(TimeTextCursor& r) {
  if (r.eat_any("Zz")) return 0;
  auto offset = r.offset(OffsetForm::HoursMaybeMinutes);
  if (!offset) return std::nullopt;
  return offset->seconds() * 1000;
}

// "%Y-%m-%d" at the cursor: year, month, day.
std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t>> read_written_date(TimeTextCursor& r) {
  auto year = r.digits(4, 4);
  if (!year || !r.eat('-')) return std::nullopt;
  auto month = r.digits(1, 2);
  if (!month || !r.eat('-')) return std::nullopt;
  auto day = r.digits(1, 2);
  if (!day) return std::nullopt;
  return std::tuple{*year, *month, *day};
}

// "%Y-%m-%d{sep}%H:%M[:%S%.f]" followed by an offset or nothing, as epoch
// milliseconds.
std::optional<std::int64_t> read_iso_form(std::string_view text, char separator, bool with_seconds, WrittenZone zone) {
  TimeTextCursor r(text);
  auto date = read_written_date(r);
  if (!date || !r.eat(separator)) return std::nullopt;
  const auto [year, month, day] = *date;
  auto hour = r.digits(1, 2);
  if (!hour || !r.eat(':')) return std::nullopt;
  auto minute = r.digits(1, 2);
  if (!minute) return std::nullopt;
  std::int64_t second = 0, millis = 0;
  if (with_seconds) {
    if (!r.eat(':')) return std::nullopt;
    auto s = r.digits(1, 2);
    if (!s) return std::nullopt;
    second = *s;
    millis = r.fraction();
  }
  std::int64_t shift = kLocalOffsetMillis;
  if (zone == WrittenZone::Offset) {
    auto offset = read_written_offset(r);
    if (!offset) return std::nullopt;
    shift = *offset;
  }
  if (!r.done() || *hour > 23 || *minute > 59 || second > 60) return std::nullopt;
  auto at = written_civil_millis(year, month, day, *hour, *minute, second, millis);
  if (!at) return std::nullopt;
  return *at - shift;
}

// A bare "YYYY-MM-DD" of exactly 10 characters: UTC midnight.
std::optional<std::int64_t> read_bare_date(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  TimeTextCursor r(text);
  auto date = read_written_date(r);
  if (!date || !r.done()) return std::nullopt;
  return written_civil_millis(std::get<0>(*date), std::get<1>(*date), std::get<2>(*date), 0, 0, 0, 0);
}

// A part of the year-first form: one to nine digits.
std::optional<std::int64_t> read_year_first_part(TimeTextCursor& r) { return r.digits(1, 9); }

// "8:05[:09]" of the year-first form, each part after an optional '+':
// seconds since midnight, none past 23:59:59.
std::optional<std::int64_t> read_year_first_time(std::string_view text) {
  TimeTextCursor r(text);
  std::int64_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && r.done()) break;
    if (i > 0 && !r.eat(':')) return std::nullopt;
    r.eat('+');
    auto part = read_year_first_part(r);
    if (!part) return std::nullopt;
    parts[i] = *part;
  }
  if (!r.done() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return (parts[0] * 60 + parts[1]) * 60 + parts[2];
}

// "2024/3/5 8:05" (or "-" between the date's parts), local: the date, then
// optionally an ASCII white space and the time, white space around it
// trimmed.
std::optional<std::int64_t> read_year_first(std::string_view text) {
  TimeTextCursor r(text);
  auto year = r.digits(4, 4);
  if (!year || !r.eat_any("/-")) return std::nullopt;
  auto month = read_year_first_part(r);
  if (!month || !r.eat_any("/-")) return std::nullopt;
  auto day = read_year_first_part(r);
  if (!day) return std::nullopt;
  std::int64_t seconds = 0;
  if (!r.done()) {
    if (!r.eat_any(" \t\n\r\f\v")) return std::nullopt;
    auto time = read_year_first_time(trim_unicode_whitespace(r.rest()));
    if (!time) return std::nullopt;
    seconds = *time;
  }
  auto at = written_civil_millis(*year, *month, *day, 0, 0, seconds, 0);
  if (!at) return std::nullopt;
  return *at - kLocalOffsetMillis;
}

// A piece of a day-first date or time: empty 0, else a decimal number of
// digits, '+', '-' and '.', else NaN.
double read_day_first_piece(std::string_view piece) {
  piece = trim_unicode_whitespace(piece);
  if (piece.empty()) return 0;
  for (char c : piece)
    if (!is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nan("");
  auto value = parse_decimal_number(piece);
  return value ? *value : std::nan("");
}

std::string pad_written_two(std::string text) { return text.size() <= 1 ? "0" + text : text; }

// "05/03/24 2:30 PM": the local text with "+07:00", unchecked.
std::optional<std::string> read_day_first(std::string_view text) {
  std::vector<std::string> words;
  std::u32string word;
  for (char32_t c : utf8_to_u32(text)) {
    if (!is_unicode_whitespace(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(u32_to_utf8(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(u32_to_utf8(word));
  if (words.empty()) return std::nullopt;
  std::string time_text;
  for (std::size_t i = 1; i < words.size(); ++i) time_text += (i > 1 ? " " : "") + words[i];
  if (words.size() == 1) time_text = "10:00:00";
  auto parts = split_at_any(words[0], "/-");
  if (parts.size() < 3 || !is_digits_text(parts[2])) return std::nullopt;
  const double day = read_day_first_piece(parts[0]);
  const double month = read_day_first_piece(parts[1]);
  double year = read_day_first_piece(parts[2]);
  if (std::isnan(day) || day == 0 || std::isnan(month) || month == 0) return std::nullopt;
  if (year < 100) year += year < 50 ? 2000 : 1900;
  for (char& c : time_text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  int half = 0;  // 1 afternoon, -1 morning
  if (time_text.ends_with("pm")) half = 1;
  else if (time_text.ends_with("am")) half = -1;
  if (half != 0) time_text = std::string(trim_unicode_whitespace(std::string_view(time_text).substr(0, time_text.size() - 2)));
  auto pieces = split_at_any(time_text, ":");
  double hour = read_day_first_piece(pieces[0]);
  const double minute = pieces.size() > 1 ? read_day_first_piece(pieces[1]) : 0;
  const double second = pieces.size() > 2 ? read_day_first_piece(pieces[2]) : 0;
  if (half == 1 && hour < 12) hour += 12;
  if (half == -1 && hour == 12) hour = 0;
  return number_text_exact(year) + "-" + pad_written_two(number_text_exact(month)) + "-" +
         pad_written_two(number_text_exact(day)) + "T" + pad_written_two(number_text_exact(hour)) + ":" +
         pad_written_two(number_text_exact(minute)) + ":" + pad_written_two(number_text_exact(second)) + "+07:00";
}

}  // namespace

std::optional<std::string> read_written_time_text(std::string_view text) {
  if (auto at = parse_rfc3339_millis(text)) return format_time_millis(*at);
  for (auto [separator, seconds] : {std::pair{'T', false}, std::pair{'T', true}, std::pair{' ', true}})
    if (auto at = read_iso_form(text, separator, seconds, WrittenZone::Offset)) return format_time_millis(*at);
  if (auto at = read_bare_date(text)) return format_time_millis(*at);
  for (auto [separator, seconds] :
       {std::pair{'T', true}, std::pair{'T', false}, std::pair{' ', true}, std::pair{' ', false}})
    if (auto at = read_iso_form(text, separator, seconds, WrittenZone::Local)) return format_time_millis(*at);
  if (auto at = read_year_first(text)) return format_time_millis(*at);
  return read_day_first(text);
}

std::optional<std::int64_t> excel_serial_millis(double serial) {
  const double millis = std::round((serial - kUnixEpochSerial) * 86'400 * 1'000);
  if (!std::isfinite(millis) || std::fabs(millis) > kSerialMillisBound) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

std::optional<std::int64_t> excel_serial_local_millis_cut(double serial) {
  const double millis = std::trunc((serial - kUnixEpochSerial) * 86'400 * 1'000 - kLocalOffsetMillis);
  if (!std::isfinite(millis) || std::fabs(millis) > kSerialMillisBound) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

}  // namespace mirel
