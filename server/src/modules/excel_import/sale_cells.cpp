#include "modules/excel_import/sale_cells.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "modules/excel_import/workbook.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

bool is_sale_digit(char c) { return c >= '0' && c <= '9'; }

bool all_sale_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_sale_digit(c)) return false;
  return true;
}

std::string sale_without_whitespace(std::string_view text) {
  std::u32string kept;
  for (char32_t c : utf8_to_u32(text))
    if (!is_unicode_whitespace(c)) kept += c;
  return u32_to_utf8(kept);
}

std::vector<std::string_view> split_sale_text(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return pieces;
}

// Epoch milliseconds of a calendar date and time; none for a date that does
// not exist.
std::optional<std::int64_t> sale_civil_millis(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                         std::int64_t minute, std::int64_t second, std::int64_t millis) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < -30000 || year > 30000) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                   std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * kDayMillis + ((hour * 60 + minute) * 60 + second) * 1000 + millis;
}

// A cursor over one of the ISO forms, field by field.
struct SaleTimeForm {
  std::string_view text;
  std::size_t at = 0;

  bool literal(char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }
  // `min` to `max` digits.
  std::optional<std::int64_t> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::int64_t value = 0;
    while (at + n < text.size() && n < max && is_sale_digit(text[at + n])) value = value * 10 + (text[at + n++] - '0');
    if (n < min) return std::nullopt;
    at += n;
    return value;
  }
  // An optional fraction of a second: its milliseconds (cut).
  std::int64_t fraction() {
    if (at + 1 >= text.size() || text[at] != '.' || !is_sale_digit(text[at + 1])) return 0;
    ++at;
    std::int64_t millis = 0;
    for (std::size_t n = 0; at < text.size() && is_sale_digit(text[at]); ++n, ++at)
      if (n < 3) millis += (text[at] - '0') * (n == 0 ? 100 : n == 1 ? 10 : 1);
    return millis;
  }
  // Z (either case), or a sign and hours with optional minutes: the offset
  // in milliseconds.
  std::optional<std::int64_t> offset() {
    if (literal('Z') || literal('z')) return 0;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const std::int64_t sign = text[at++] == '-' ? -1 : 1;
    auto hours = digits(2, 2);
    if (!hours) return std::nullopt;
    std::int64_t minutes = 0;
    std::size_t back = at;
    if (literal(':')) {
      auto m = digits(2, 2);
      if (!m) return std::nullopt;
      minutes = *m;
    } else if (auto m = digits(2, 2)) {
      minutes = *m;
    } else {
      at = back;
    }
    return sign * (*hours * 60 + minutes) * 60'000;
  }
  bool done() const { return at == text.size(); }
};

enum class SaleZone { Offset, Local };

// "%Y-%m-%d" at the cursor: year, month, day.
std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t>> read_sale_date(SaleTimeForm& r) {
  auto year = r.digits(4, 4);
  if (!year || !r.literal('-')) return std::nullopt;
  auto month = r.digits(1, 2);
  if (!month || !r.literal('-')) return std::nullopt;
  auto day = r.digits(1, 2);
  if (!day) return std::nullopt;
  return std::tuple{*year, *month, *day};
}

// "%Y-%m-%d{sep}%H:%M[:%S%.f]" followed by an offset or nothing, as epoch
// milliseconds.
std::optional<std::int64_t> read_iso_form(std::string_view text, char separator, bool with_seconds, SaleZone zone) {
  SaleTimeForm r{text};
  auto date = read_sale_date(r);
  if (!date || !r.literal(separator)) return std::nullopt;
  const auto [year, month, day] = *date;
  auto hour = r.digits(1, 2);
  if (!hour || !r.literal(':')) return std::nullopt;
  auto minute = r.digits(1, 2);
  if (!minute) return std::nullopt;
  std::int64_t second = 0, millis = 0;
  if (with_seconds) {
    if (!r.literal(':')) return std::nullopt;
    auto s = r.digits(1, 2);
    if (!s) return std::nullopt;
    second = *s;
    millis = r.fraction();
  }
  std::int64_t shift = kLocalOffsetMillis;
  if (zone == SaleZone::Offset) {
    auto offset = r.offset();
    if (!offset) return std::nullopt;
    shift = *offset;
  }
  if (!r.done() || *hour > 23 || *minute > 59 || second > 60) return std::nullopt;
  auto at = sale_civil_millis(year, month, day, *hour, *minute, second, millis);
  if (!at) return std::nullopt;
  return *at - shift;
}

// A bare "YYYY-MM-DD" of exactly 10 characters: UTC midnight.
std::optional<std::int64_t> read_bare_date(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  SaleTimeForm r{text};
  auto date = read_sale_date(r);
  if (!date || !r.done()) return std::nullopt;
  return sale_civil_millis(std::get<0>(*date), std::get<1>(*date), std::get<2>(*date), 0, 0, 0, 0);
}

std::optional<std::int64_t> read_sale_time_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (!all_sale_digits(piece) || piece.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (char c : piece) value = value * 10 + (c - '0');
  return value;
}

// "2024/3/5 8:05" (or "-" between the date's parts), local.
std::optional<std::int64_t> read_year_first(std::string_view text) {
  std::size_t space = 0;
  while (space < text.size() && text[space] != ' ' && text[space] != '\t' && text[space] != '\n' &&
         text[space] != '\r' && text[space] != '\f' && text[space] != '\v')
    ++space;
  std::string_view date = text.substr(0, space);
  std::optional<std::string_view> time;
  if (space < text.size()) time = trim_unicode_whitespace(text.substr(space + 1));
  auto parts = split_sale_text(date, "/-");
  if (parts.size() != 3 || parts[0].size() != 4) return std::nullopt;
  for (auto part : parts)
    if (!all_sale_digits(part) || part.size() > 9) return std::nullopt;
  std::int64_t hour = 0, minute = 0, second = 0;
  if (time) {
    auto pieces = split_sale_text(*time, ":");
    if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
    std::optional<std::int64_t> values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (!(values[i] = read_sale_time_piece(pieces[i]))) return std::nullopt;
    hour = *values[0], minute = *values[1], second = *values[2];
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  auto number = [](std::string_view p) {
    std::int64_t v = 0;
    for (char c : p) v = v * 10 + (c - '0');
    return v;
  };
  auto at = sale_civil_millis(number(parts[0]), number(parts[1]), number(parts[2]), hour, minute, second, 0);
  if (!at) return std::nullopt;
  return *at - kLocalOffsetMillis;
}

// A piece of a day-first date or time: empty 0, else a decimal number of
// digits, '+', '-' and '.', else NaN.
double read_day_first_piece(std::string_view piece) {
  piece = trim_unicode_whitespace(piece);
  if (piece.empty()) return 0;
  for (char c : piece)
    if (!is_sale_digit(c) && c != '+' && c != '-' && c != '.') return std::nan("");
  auto value = parse_decimal_number(piece);
  return value ? *value : std::nan("");
}

std::string pad_sale_two(std::string text) { return text.size() <= 1 ? "0" + text : text; }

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
  auto parts = split_sale_text(words[0], "/-");
  if (parts.size() < 3 || !all_sale_digits(parts[2])) return std::nullopt;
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
  auto pieces = split_sale_text(time_text, ":");
  double hour = read_day_first_piece(pieces[0]);
  const double minute = pieces.size() > 1 ? read_day_first_piece(pieces[1]) : 0;
  const double second = pieces.size() > 2 ? read_day_first_piece(pieces[2]) : 0;
  if (half == 1 && hour < 12) hour += 12;
  if (half == -1 && hour == 12) hour = 0;
  return number_text_exact(year) + "-" + pad_sale_two(number_text_exact(month)) + "-" +
         pad_sale_two(number_text_exact(day)) + "T" + pad_sale_two(number_text_exact(hour)) + ":" +
         pad_sale_two(number_text_exact(minute)) + ":" + pad_sale_two(number_text_exact(second)) + "+07:00";
}

std::optional<std::string> read_time_text(std::string_view text) {
  if (auto at = parse_rfc3339_millis(text)) return format_time_millis(*at);
  for (auto [separator, seconds] : {std::pair{'T', false}, std::pair{'T', true}, std::pair{' ', true}})
    if (auto at = read_iso_form(text, separator, seconds, SaleZone::Offset)) return format_time_millis(*at);
  if (auto at = read_bare_date(text)) return format_time_millis(*at);
  for (auto [separator, seconds] :
       {std::pair{'T', true}, std::pair{'T', false}, std::pair{' ', true}, std::pair{' ', false}})
    if (auto at = read_iso_form(text, separator, seconds, SaleZone::Local)) return format_time_millis(*at);
  if (auto at = read_year_first(text)) return format_time_millis(*at);
  return read_day_first(text);
}

}  // namespace

std::string read_cell_text(const Cell& cell) {
  return std::string(trim_unicode_whitespace(format_cell_text(cell)));
}

bool is_grouped_number(std::string_view text, char group, char decimal) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (auto d = text.find(decimal); d != std::string_view::npos) {
    if (!all_sale_digits(text.substr(d + 1))) return false;
    text = text.substr(0, d);
  }
  auto pieces = split_sale_text(text, std::string_view(&group, 1));
  if (pieces.size() < 2) return false;
  if (pieces[0].empty() || pieces[0].size() > 3 || !all_sale_digits(pieces[0])) return false;
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].size() != 3 || !all_sale_digits(pieces[i])) return false;
  return true;
}

std::optional<double> read_cell_number(const Cell& cell) {
  if (cell.kind == CellKind::Integer) return static_cast<double>(cell.integer);
  if (cell.kind == CellKind::Float) return cell.number;
  if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) return std::nullopt;
  std::string text;
  for (char c : sale_without_whitespace(read_cell_text(cell)))
    if (is_sale_digit(c) || c == ',' || c == '-' || c == '.') text += c;
  if (text.empty()) return std::nullopt;
  auto remove = [&](char c) { std::erase(text, c); };
  if (is_grouped_number(text, '.', ',')) {
    remove('.');
    std::ranges::replace(text, ',', '.');
  } else if (is_grouped_number(text, ',', '.')) {
    remove(',');
  } else if (text.find(',') != std::string::npos && text.find('.') == std::string::npos) {
    std::ranges::replace(text, ',', '.');
  } else {
    remove(',');
  }
  std::string_view rest = text;
  if (rest.starts_with('-')) rest.remove_prefix(1);
  if (rest.empty() || rest == "." || std::ranges::count(rest, '.') > 1) return std::nullopt;
  for (char c : rest)
    if (!is_sale_digit(c) && c != '.') return std::nullopt;
  auto value = parse_decimal_number(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::vector<std::string> split_phone_cell(std::string_view text) {
  std::vector<std::string> phones;
  for (std::string_view raw : split_sale_text(text, "\n,;")) {
    std::string piece;
    for (char c : sale_without_whitespace(raw))
      if (c != '(' && c != ')' && c != '-' && c != '.') piece += c;
    if (std::ranges::none_of(piece, is_sale_digit)) continue;
    if (piece.starts_with("+84")) piece = "0" + piece.substr(3);
    else if (piece.starts_with("84") && utf8_to_u32(piece).size() == 11) piece = "0" + piece.substr(2);
    if (piece.size() == 9 && all_sale_digits(piece)) piece = "0" + piece;
    phones.push_back(std::move(piece));
  }
  return phones;
}

std::optional<std::string> read_cell_time(const Cell& cell) {
  constexpr double kEpochSerial = 25569;
  switch (cell.kind) {
    case CellKind::Integer:
    case CellKind::Float: {
      const double v = cell.kind == CellKind::Integer ? static_cast<double>(cell.integer) : cell.number;
      const double millis = std::trunc((v - kEpochSerial) * 86'400 * 1'000 - kLocalOffsetMillis);
      if (!std::isfinite(millis) || std::fabs(millis) > 1e15) return std::nullopt;
      return format_time_millis(static_cast<std::int64_t>(millis));
    }
    case CellKind::DateTime: {
      const double millis = std::round((cell.number - kEpochSerial) * 86'400 * 1'000);
      if (!std::isfinite(millis) || std::fabs(millis) > 1e15) return std::nullopt;
      return format_time_millis(static_cast<std::int64_t>(millis) - kLocalOffsetMillis);
    }
    case CellKind::Empty: return std::nullopt;
    default: break;
  }
  if (cell.kind == CellKind::Text && cell.text.empty()) return std::nullopt;
  const std::string text = read_cell_text(cell);
  if (text.empty()) return std::nullopt;
  return read_time_text(text);
}

}  // namespace mirel
