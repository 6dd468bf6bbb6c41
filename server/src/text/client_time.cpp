#include "text/client_time.hpp"

#include <array>
#include <cmath>

#include "base/json.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

bool is_millis_shape(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = i == 0 && (c == '+' || c == '-');
    if (!sign && c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// The index of `name` in `names` (0-based), or -1.
template <std::size_t N>
int name_index(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Exactly `count` digits at `pos` (advanced past them), or -1.
int read_digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool eat(std::string_view text, std::size_t& pos, std::string_view word) {
  if (text.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

std::optional<std::int64_t> read_browser_date(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::size_t pos = 0;
  const int weekday = name_index(kWeekdays, text.substr(0, 3));
  pos = 3;
  if (weekday < 0 || !eat(text, pos, " ")) return std::nullopt;
  const int month = name_index(kMonths, text.substr(pos, 3));
  pos += 3;
  if (month < 0 || !eat(text, pos, " ")) return std::nullopt;
  const int day = read_digits(text, pos, 2);
  if (day < 0 || !eat(text, pos, " ")) return std::nullopt;
  const int year = read_digits(text, pos, 4);
  if (year < 0 || !eat(text, pos, " ")) return std::nullopt;
  const int hour = read_digits(text, pos, 2);
  if (hour < 0 || hour > 23 || !eat(text, pos, ":")) return std::nullopt;
  const int minute = read_digits(text, pos, 2);
  if (minute < 0 || minute > 59 || !eat(text, pos, ":")) return std::nullopt;
  const int second = read_digits(text, pos, 2);
  if (second < 0 || second > 60 || !eat(text, pos, " GMT")) return std::nullopt;
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos++] == '-' ? -1 : 1;
  const int off_hours = read_digits(text, pos, 2);
  eat(text, pos, ":");
  const int off_minutes = read_digits(text, pos, 2);
  if (off_hours < 0 || off_minutes < 0 || off_minutes > 59 || pos != text.size()) return std::nullopt;

  if (!is_calendar_date(year, month + 1, day)) return std::nullopt;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day));
  if (weekday_of_days(days) != static_cast<unsigned>(weekday)) return std::nullopt;
  const std::int64_t local_seconds = days * 86'400 + hour * 3600 + minute * 60 + second;
  return (local_seconds - sign * (off_hours * 3600 + off_minutes * 60)) * 1000;
}

std::string gmt_space_as_plus(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find("GMT "); at != std::string::npos; at = out.find("GMT ", at + 4)) out[at + 3] = '+';
  return out;
}

}  // namespace

std::optional<std::string> normalize_time_text(std::string_view text) {
  if (auto time = normalize_time_value(Json(std::string(text)))) return time;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (is_millis_shape(trimmed)) {
    const std::optional<double> number = parse_decimal_number(trimmed);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return format_time_millis(saturating_trunc_to_i64(*number));
  }
  const std::string_view cut = trimmed.substr(0, trimmed.find(" ("));
  const std::optional<std::int64_t> millis = read_browser_date(gmt_space_as_plus(cut));
  if (!millis) return std::nullopt;
  return format_time_millis(*millis);
}

std::string add_seconds_to_time_text(std::string_view text, std::int64_t seconds) {
  const std::optional<std::int64_t> millis = parse_rfc3339_millis(text);
  if (!millis) return std::string(text);
  const std::optional<std::string> moved = format_time_millis(*millis + seconds * 1000);
  return moved ? *moved : std::string(text);
}

}  // namespace mirel
