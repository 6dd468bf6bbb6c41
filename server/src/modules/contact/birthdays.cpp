#include "modules/contact/birthdays.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kBirthdayMessage = "Sinh nhật không hợp lệ. Định dạng hợp lệ: DD/MM hoặc DD/MM/YYYY";

std::optional<int> read_digits(std::string_view piece, std::size_t min_len, std::size_t max_len) {
  if (piece.size() < min_len || piece.size() > max_len) return std::nullopt;
  int value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string_view> split_at_slashes(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    pieces.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return pieces;
    start = slash + 1;
  }
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The written form of one birthday, or none when it does not read.
std::optional<std::string> read_birthday(const Json& element) {
  if (!element.is_string()) return std::nullopt;
  auto pieces = split_at_slashes(trim_unicode_whitespace(element.get_ref<const std::string&>()));
  if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
  auto day = read_digits(pieces[0], 1, 2);
  auto month = read_digits(pieces[1], 1, 2);
  if (!day || !month) return std::nullopt;
  std::optional<int> year;
  if (pieces.size() == 3) {
    year = read_digits(pieces[2], 4, 4);
    if (!year || *year < 1) return std::nullopt;
  }
  if (!is_calendar_date(year, *month, *day)) return std::nullopt;
  std::string text = two_digits(*day) + "/" + two_digits(*month);
  if (year) text += "/" + std::to_string(*year);
  return text;
}

}  // namespace

Status normalize_birthdays(Json& body) {
  if (!body.is_object()) return {};
  auto it = body.find("birthdays");
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_array()) return fail(make_invalid_data_error(kBirthdayMessage));
  Json written = Json::array();
  for (const Json& element : *it) {
    auto text = read_birthday(element);
    if (!text) return fail(make_invalid_data_error(kBirthdayMessage));
    if (std::find(written.begin(), written.end(), Json(*text)) == written.end()) written.push_back(*text);
  }
  *it = std::move(written);
  return {};
}

}  // namespace mirel
