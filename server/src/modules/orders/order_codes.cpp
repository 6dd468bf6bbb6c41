/*
 * Issues the next order code of a shop by advancing a counter kept per kind of order.
 * generate_order_code works out the current period from the shop's clock and code pattern, loads
 * the stored counters, and replaces them with a count of orders when the period or pattern
 * differs. The new number is stored before the code text is returned. Reading and writing the
 * counters are separate steps, so both have to sit in one transaction, which the caller holds.
 */
#include "modules/orders/order_codes.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "shop/setting_shop_record.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/store.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kDefaultOffsetHours = 7;

struct KindCode {
  std::int64_t kind;
  std::string_view counter;
  std::string_view prefix;
};
// In the order a fresh count fills the counters.
constexpr KindCode kKinds[] = {
    {1, "hd_counter", "HD"}, {3, "ct_counter", "CT-"}, {2, "sc_counter", "SC-"}, {-1, "ht_counter", "HT-"}};

const KindCode* kind_code(std::int64_t kind) {
  for (const KindCode& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The shop's clock: its pattern, local date and the period it stands in.
struct CodePeriod {
  // None when the shop has no numeric orderCodeType; same_series tells this apart from 0, though
  // both number by day.
  std::optional<std::int64_t> pattern;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  std::string text;
  std::int64_t start_millis = 0;
};

std::string two_digits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

std::optional<std::int64_t> code_pattern(const Json& shop) {
  const Json* settings = member_of(shop, "saleSettings");
  if (settings == nullptr || !settings->is_object()) return std::nullopt;
  const Json* type = member_of(*settings, "orderCodeType");
  if (type == nullptr || !type->is_number()) return std::nullopt;
  // A fraction is cut, so 4.9 selects pattern 4.
  return saturating_trunc_to_i64(type->get<double>());
}

CodePeriod current_period(const Json& shop) {
  CodePeriod p;
  p.pattern = code_pattern(shop);
  double hours = number_field(shop, "offsetGMT");
  // An offset of 0 is taken as unset, so a shop that stores 0 gets UTC+7.
  if (hours == 0) hours = kDefaultOffsetHours;
  const std::int64_t offset = offset_hours_to_millis(hours);
  const WallClock clock = wall_clock_at(get_now_millis(), offset);
  p.year = clock.date.year;
  p.month = clock.date.month;
  p.day = clock.date.day;
  const std::string ymd = std::to_string(p.year) + "-" + two_digits(p.month);
  const std::int64_t pattern = p.pattern.value_or(0);
  if (pattern == 3) {
    p.text = "all";
    p.start_millis = 0;
  } else if (pattern == 5) {
    p.text = std::to_string(p.year);
    p.start_millis = midnight_at_offset({p.year, 1, 1}, offset);
  } else if (pattern == 4) {
    p.text = ymd;
    p.start_millis = midnight_at_offset({p.year, p.month, 1}, offset);
  } else {
    // Patterns other than 3, 4 and 5, as well as no pattern, restart daily.
    p.text = ymd + "-" + two_digits(p.day);
    p.start_millis = midnight_at_offset(clock.date, offset);
  }
  return p;
}

bool same_series(const Json& counters, const CodePeriod& p) {
  const Json* format = member_of(counters, "format");
  const bool stored = format != nullptr && format->is_number();
  // With no pattern, the stored format must not be a number either, so setting or removing
  // orderCodeType ends the series just as changing it does.
  const bool format_matches =
      p.pattern ? stored && saturating_trunc_to_i64(format->get<double>()) == *p.pattern : !stored;
  const Json* period = member_of(counters, "period");
  return format_matches && period != nullptr && period->is_string() && *period == p.text;
}

Result<Json> fresh_counters(DbConn& conn, std::string_view shop_id, const CodePeriod& p) {
  Json counters = {{"format", p.pattern ? Json(*p.pattern) : Json(nullptr)}, {"period", p.text}};
  const std::string since = format_time_millis(p.start_millis).value_or("1970-01-01T00:00:00.000Z");
  // The stored period covers the four counters together, so each is recounted even though one code
  // is wanted.
  for (const KindCode& k : kKinds) {
    auto count = count_orders_since(conn, shop_id, k.kind, since);
    if (!count) return fail(count.error());
    counters[std::string(k.counter)] = *count;
  }
  return counters;
}

// The widths are minimums, so number 10000 simply takes five digits under a daily pattern. For
// number 11 on 7 May 2024, pattern 5 gives "2400011", pattern 4 "05240011", pattern 3 "00011",
// pattern 2 "07050011" and the others "0011".
std::string code_body(const CodePeriod& p, std::int64_t number) {
  const std::int64_t pattern = p.pattern.value_or(0);
  const bool wide = pattern == 3 || pattern == 5;
  char digits[32];
  std::snprintf(digits, sizeof digits, wide ? "%05lld" : "%04lld", static_cast<long long>(number));
  const std::string yy = two_digits(unsigned(p.year % 100));
  if (pattern == 5) return yy + digits;
  if (pattern == 4) return two_digits(p.month) + yy + digits;
  if (pattern == 2) return two_digits(p.day) + two_digits(p.month) + digits;
  return digits;
}

}  // namespace

Result<Json> generate_order_code(DbConn& conn, const Json& shop, std::int64_t kind_of_order) {
  const CodePeriod period = current_period(shop);
  const KindCode* kind = kind_code(kind_of_order);
  if (kind == nullptr) return Json(nullptr);
  const std::string shop_id = read_string_field(shop, "shopId");
  // Only the counters: the row's other settings are not read.
  auto rows = select_rows(conn, "SettingShops",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", shop_id)},
                                     .columns = std::vector<FieldName>{"orderCounters"}});
  if (!rows) return fail(rows.error());
  const bool has_row = !rows->empty();
  Json counters = has_row ? clone_object_or_empty(member_of(rows->front(), "orderCounters")) : Json::object();
  if (!same_series(counters, period)) {
    auto fresh = fresh_counters(conn, shop_id, period);
    if (!fresh) return fresh;
    counters = std::move(*fresh);
  }
  // The counter holds the last number given, so after a fresh count of 11 orders the next code
  // takes 12.
  const std::int64_t number = integer_field(counters, kind->counter) + 1;
  counters[std::string(kind->counter)] = number;
  // The whole counter object is written, so the other kinds keep their numbers; if the write
  // fails, the error is returned and no code is given.
  if (auto stored = write_setting_shop(conn, shop_id, has_row, Json{{"orderCounters", counters}}); !stored)
    return fail(stored.error());
  return Json(std::string(kind->prefix) + code_body(period, number));
}

}  // namespace mirel
