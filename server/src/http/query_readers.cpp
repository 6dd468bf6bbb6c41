/*
 * Turns single query parameters into integers, page indexes, time texts and filter JSON. The
 * readers start from present_param, which makes an absent name and an empty value the same, and
 * then differ in whether that means none, a default or a failure. The stricter readers wrap the
 * looser ones and pass their errors on. read_time_filter works on the JSON that read_filter_param
 * can supply.
 */
#include "http/query_readers.hpp"

#include "base/json_text.hpp"
#include "text/client_time.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The pointer leads into query's own map, so it is valid only while query lives unchanged.
const std::string* present_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  return text == nullptr || text->empty() ? nullptr : text;
}

}  // namespace

Result<std::optional<std::int64_t>> read_int_param(const QueryParams& query, const std::string& name) {
  const std::string* text = present_param(query, name);
  if (text == nullptr) return std::optional<std::int64_t>{};
  auto number = parse_decimal_number(trim_unicode_whitespace(*text));
  if (!number) return fail_validate();
  return saturating_trunc_to_i64(*number);
}

// The value is a result around an optional: a failed read stays a failure, and only a missing
// parameter takes the fallback.
Result<std::int64_t> read_int_param(const QueryParams& query, const std::string& name, std::int64_t fallback) {
  auto value = read_int_param(query, name);
  if (!value) return std::unexpected(std::move(value.error()));
  return value->value_or(fallback);
}

Result<std::int64_t> read_page_param(const QueryParams& query) {
  const std::string* text = present_param(query, "page");
  if (text == nullptr) return 0;
  auto number = parse_decimal_number(*text);
  if (!number) return fail_validate();
  const std::int64_t page = saturating_trunc_to_i64(*number);
  // Subtracting 1 from INT64_MIN would overflow, which is undefined for signed integers, so that
  // value is returned unchanged and is still negative. A text of "2.9" is cut to 2 and gives 1.
  return page == INT64_MIN ? page : page - 1;
}

Result<std::int64_t> read_nonnegative_page_index(const QueryParams& query) {
  auto index = read_page_param(query);
  // A failed read skips the range test and is returned with its own error.
  if (index && *index < 0) return fail_validate();
  return index;
}

Result<std::string> read_time_text_param(const QueryParams& query, const std::string& name) {
  auto time = read_optional_time_text_param(query, name);
  if (!time) return std::unexpected(std::move(time.error()));
  // The outer result holds an optional text; a missing parameter arrives here as an empty optional
  // and becomes a failure.
  if (!*time) return fail_validate();
  return std::move(**time);
}

Result<std::optional<std::string>> read_optional_time_text_param(const QueryParams& query, const std::string& name) {
  const std::string* text = present_param(query, name);
  if (text == nullptr) return std::optional<std::string>{};
  auto time = normalize_time_text(*text);
  if (!time) return fail_validate();
  return time;
}

Json read_filter_param(const QueryParams& query, Json fallback) {
  const std::string* text = present_param(query, "filter");
  if (text == nullptr) return fallback;
  auto parsed = parse_json_text(*text);
  if (!parsed) return fallback;
  // A filter of "[1,2]" gives an empty object, not the fallback, which is kept for missing or
  // unparsable text.
  return parsed->is_object() ? std::move(*parsed) : Json::object();
}

std::pair<std::optional<std::string>, std::optional<std::string>> read_time_filter(const Json& filter) {
  if (!filter.is_object()) return {};
  auto it = filter.find("timeFilter");
  if (it == filter.end() || !it->is_object()) return {};
  const Json& time_filter = *it;
  auto label = time_filter.find("timeLabel");
  // Tested before the bounds are read, so "all" wins even when startTime or endTime is present.
  if (label != time_filter.end() && *label == "all") return {};
  // Each bound is read alone, so an unreadable startTime does not discard a good endTime.
  auto bound = [&](const char* key) {
    auto v = time_filter.find(key);
    return v == time_filter.end() ? std::optional<std::string>{} : normalize_time_value(*v);
  };
  return {bound("startTime"), bound("endTime")};
}

}  // namespace mirel
