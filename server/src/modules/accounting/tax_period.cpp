/*
 * Turns request input into the values the tax routes work with: a checked quarter, its time range,
 * a page index, a narrowed range and a body object. resolve_tax_period builds on
 * parse_tax_time_key, and a malformed quarter key is refused with an error; the readers of page,
 * time filter and body instead fall back to a default or leave their arguments alone.
 */
#include "modules/accounting/tax_period.hpp"

#include <cmath>
#include <limits>

#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Local midnight at UTC+7 of the month's first day, written in UTC (17:00
// the day before).
std::string local_midnight_text(int year, unsigned month) {
  return millis_to_iso_text(midnight_at_offset({year, month, 1}, kLocalOffsetMillis));
}

}  // namespace

std::string read_tax_time_key(const QueryParams& query) {
  const std::string* key = query.get("taxTimeKey");
  return key ? std::string(trim_unicode_whitespace(*key)) : std::string();
}

Result<TaxQuarter> parse_tax_time_key(std::string_view key) {
  const std::string_view k = trim_unicode_whitespace(key);
  // The length is tested first, so the characters indexed after it exist.
  const bool ok = k.size() == 7 && is_ascii_digit(k[0]) && is_ascii_digit(k[1]) && is_ascii_digit(k[2]) &&
                  is_ascii_digit(k[3]) && k[4] == '-' && k[5] == 'Q' && k[6] >= '1' && k[6] <= '4';
  if (!ok) return fail_message("INVALID_DATA", std::string(kTaxTimeKeyFormatMessage));
  TaxQuarter q;
  q.year = (k[0] - '0') * 1000 + (k[1] - '0') * 100 + (k[2] - '0') * 10 + (k[3] - '0');
  q.quarter = static_cast<std::uint32_t>(k[6] - '0');
  return q;
}

Result<TaxPeriod> resolve_tax_period(std::string_view key) {
  auto q = parse_tax_time_key(key);
  if (!q) return fail(q.error());
  // Quarters 1 to 4 start in months 1, 4, 7 and 10. The fourth ends in January of the next year,
  // as its first month plus 3 would be 13.
  const unsigned first_month = 3 * q->quarter - 2;
  TaxPeriod period;
  period.start = local_midnight_text(q->year, first_month);
  period.end = q->quarter == 4 ? local_midnight_text(q->year + 1, 1) : local_midnight_text(q->year, first_month + 3);
  return period;
}

std::int64_t read_tax_page_index(const QueryParams& query) {
  const std::string* page = query.get("page");
  if (page == nullptr || page->empty()) return 0;
  auto number = parse_decimal_number(*page);
  if (!number || std::isnan(*number)) return 0;
  const std::int64_t whole = saturating_trunc_to_i64(*number);
  // Returning here for values up to 1 also keeps the subtraction from overflowing at the lowest
  // 64-bit value. A page of "2.9" is cut to 2 and gives index 1.
  if (whole <= 1) return 0;
  return whole - 1;
}

void narrow_period_by_time_filter(const QueryParams& query, std::string& start, std::string& end) {
  const std::string* text = query.get("timeFilter");
  if (text == nullptr) return;
  // With exceptions off, bad JSON comes back as a discarded value, which the next check catches.
  Json filter = Json::parse(*text, nullptr, false);
  if (filter.is_discarded() || !filter.is_object()) return;
  const Json* from = member_of(filter, "startTime");
  const Json* to = member_of(filter, "endTime");
  if (!is_json_truthy(from) || !is_json_truthy(to)) return;
  // Each bound moves only inward and is tested apart from the other. A filter wholly outside the
  // quarter leaves start after end, a range no time matches.
  if (auto t = normalize_time_value(*from); t && *t > start) start = *t;
  if (auto t = normalize_time_value(*to); t && *t < end) end = *t;
}

Json parse_json_body_object(std::string_view body) {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Json::object();
  return value;
}

}  // namespace mirel
