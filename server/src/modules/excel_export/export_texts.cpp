/*
 * Formats stored JSON values as the texts shown in export cells: times on the shop's clock, key
 * and value pairs, and addresses. Both date formats go through to_shop_local_time, and both
 * address levels through format_address_text. A value that cannot be formatted gives an empty
 * text, not an error.
 */
#include "modules/excel_export/export_texts.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

struct LocalTime {
  int year, month, day, hour, minute;
};

std::optional<LocalTime> to_shop_local_time(const Json& time, double offset_hours) {
  auto millis = time_value_to_millis(time);
  if (!millis) return std::nullopt;
  // Whole minutes keep fractional offsets exact: 5.75 hours becomes 345 minutes.
  const double minutes = std::round(offset_hours * 60.0);  // halves away from zero
  // This must precede the cast below, since converting a non-finite or far too large double to an
  // integer is undefined.
  if (!std::isfinite(minutes) || std::fabs(minutes) > 1e9) return std::nullopt;
  const WallClock clock = wall_clock_at(*millis, static_cast<std::int64_t>(minutes) * 60'000);
  // Keeps the year to four digits, which the fixed buffers and the %04d of the callers count on.
  if (clock.date.year < 0 || clock.date.year > 9999) return std::nullopt;
  // For example 52,200,000 ms is minute 870, which splits into 14:30.
  const auto minute_of_day = static_cast<int>(clock.millis_of_day / 60'000);
  return LocalTime{static_cast<int>(clock.date.year), static_cast<int>(clock.date.month),
                   static_cast<int>(clock.date.day), minute_of_day / 60, minute_of_day % 60};
}

bool is_present_text(const Json* value) { return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty(); }

std::string nested_name(const Json& address, std::string_view holder, std::string_view key) {
  return json_text_null_as_empty(member_of(object_field_or_null(address, holder), key));
}

}  // namespace

std::string format_export_datetime(const Json& time, double offset_hours) {
  auto local = to_shop_local_time(time, offset_hours);
  if (!local) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local->day, local->month, local->year, local->hour,
                local->minute);
  return text;
}

std::string format_export_date(const Json& time, double offset_hours) {
  auto local = to_shop_local_time(time, offset_hours);
  if (!local) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local->day, local->month, local->year);
  return text;
}

Json strip_whitespace_value(const Json& value) {
  // Values that are no text pass through unchanged, so a number stays a number in the cell.
  if (!value.is_string()) return value;
  return phone_text_without_whitespace(value.get_ref<const std::string&>());
}

// A missing member leaves its side of the sign empty: a=1 followed by an item with only the key b
// gives "a=1", a line break and "b=".
std::string format_key_value_lines(const Json& value) {
  if (!value.is_array()) return {};
  std::string lines;
  bool first = true;
  for (const Json& item : value) {
    if (!first) lines.push_back('\n');
    first = false;
    lines += json_text_null_as_empty(member_of(item, "key"));
    lines.push_back('=');
    lines += json_text_null_as_empty(member_of(item, "value"));
  }
  return lines;
}

std::string format_address_text(const Json& address, bool with_district) {
  if (!address.is_object()) return {};
  const std::string marker = truthy_field(address, "gmap") ? " (⛳)" : "";
  // A short address replaces the parts altogether; they are joined only without one.
  if (const Json* short_address = truthy_member_of(address, "shortAddress"))
    return json_text_null_as_empty(short_address) + marker;
  const Json* detail = member_of(address, "detail");
  std::vector<std::string> parts{
      is_present_text(detail) ? std::string(trim_unicode_whitespace(detail->get_ref<const std::string&>())) : "",
      nested_name(address, "ward", "wardName"),
      with_district ? nested_name(address, "district", "districtName") : "",
      nested_name(address, "province", "provinceName")};
  std::string line;
  for (const std::string& part : parts) {
    // Empty parts are skipped so no stray comma appears: detail "12 A", no ward and province "B"
    // give "12 A, B".
    if (part.empty()) continue;
    if (!line.empty()) line += ", ";
    line += part;
  }
  // An address with nothing but a map position gives an empty text instead of a lone marker;
  // format_display_address relies on this to fall back.
  if (line.empty()) return {};
  return line + marker;
}

std::string format_display_address(const Json& address) {
  if (!address.is_object()) return {};
  // The two-level form is read without its district; only when it yields no text is the outer
  // address used, district included.
  std::string two_level = format_address_text(field_or_null(address, "twoLevelAddress"), false);
  if (!two_level.empty()) return two_level;
  return format_address_text(address, true);
}

}  // namespace mirel
