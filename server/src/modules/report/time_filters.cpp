/*
 * Reads the query parameters shared by the sales reports into checked values, builds the SQL
 * pieces for them and runs the sales query per time bucket. A range and a requested word give the
 * interval, bucket_sql_expr turns it into the grouping expression, and normalize_time_buckets
 * later turns the grouped values back into instants. The same interval and client offset must
 * reach both of these steps, because a bucket value such as 3 means an hour, a weekday or a day of
 * the month only through its interval. The SQL pieces are spliced in as text, so sort words pass a
 * fixed list first.
 */
#include "modules/report/time_filters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <utility>

#include "http/query_readers.hpp"
#include "text/client_time.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kMinuteMillis = 60'000;
constexpr double kMostOffsetHours = 24;

// Half away from zero, saturating, NaN 0.
std::int64_t round_to_i64(double value) { return saturating_trunc_to_i64(std::round(value)); }

// A date of exactly four digits, "-", two digits, "-", two digits.
std::optional<std::int64_t> days_of_date_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // The length is checked first so that the fixed positions exist, and the digits next so that
  // std::stoi cannot throw. "2024-02-30" passes both and is turned down by the calendar check.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  if (!is_calendar_date(year, month, day)) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// A bucket with no instant, or one the formatter cannot write, becomes null rather than failing
// the report.
Json instant_or_null(std::optional<std::int64_t> millis) {
  if (!millis) return Json();
  auto text = format_time_millis(*millis);
  return text ? Json(std::move(*text)) : Json();
}

// The instant a bucket value stands for (see normalize_time_buckets).
struct BucketClock {
  std::int64_t now;
  // The two offsets have opposite signs: at UTC+7 local_minutes is 420 while offset, in hours, is
  // -7.
  std::int64_t local_minutes;
  double offset;

  std::int64_t offset_millis() const { return local_minutes * kMinuteMillis; }
  WallClock local_now() const { return wall_clock_at(now, offset_millis()); }
  // `days` counts local days from 1970-01-01. At UTC+7, day 1 gives 86,400,000 - 25,200,000 =
  // 61,200,000 ms, which is 1970-01-01T17:00Z, the local midnight of 2 January.
  std::int64_t local_midnight(std::int64_t days) const { return days * kDayMillis - offset_millis(); }

  std::optional<std::int64_t> place(std::string_view interval, const Json& value) const {
    if (interval == "hour") {
      // Adding the offset turns the local hour into a UTC one, and rounding to minutes keeps
      // half-hour zones: hour 9 at offset -5.5 is 210 minutes, 03:30 UTC. Hour 3 at offset -7 is
      // -240 minutes, 20:00 of the day before. The clamp keeps the product in milliseconds within
      // 64 bits.
      const std::int64_t minutes = std::clamp<std::int64_t>(round_to_i64((read_json_f64(value) + offset) * 60),
                                                            -1'000'000'000, 1'000'000'000);
      return wall_clock_at(now, 0).day * kDayMillis + minutes * kMinuteMillis;
    }
    if (interval == "weekday" || interval == "monthday") {
      // Clamped so that the later multiplication by a day's milliseconds cannot overflow.
      const std::int64_t n = std::clamp<std::int64_t>(saturating_trunc_to_i64(read_json_f64(value)), -1'000'000, 1'000'000);
      const WallClock today = local_now();
      // today.day less its weekday is the week's Sunday. On a Wednesday (3) the value 5 gives
      // today + 2, the coming Friday.
      if (interval == "weekday") return local_midnight(today.day - weekday_of_days(today.day) + n);
      // Local midnight of 1 January, read in UTC, falls in December east of Greenwich and in
      // January otherwise. Both months have 31 days, so each day number from 1 to 31 finds a
      // place. In 2024 at UTC+7 the month is December 2023, and day 15 becomes its 15th, local
      // midnight.
      const CivilDate shifted = wall_clock_at(local_midnight(days_from_civil(today.date.year, 1, 1)), 0).date;
      return local_midnight(days_from_civil(shifted.year, shifted.month, 1) + n - 1);
    }
    // "month" values arrive here too, as the first date of the month. Unlike the numeric
    // intervals, where a null value reads as 0, a null date gives no instant.
    auto days = days_of_date_text(value);
    if (!days) return std::nullopt;
    return local_midnight(*days);
  }
};

}  // namespace

// ---- readers ----

Result<std::string> read_time_param_or_default(const QueryParams& query, const std::string& name,
                                               std::string_view fallback) {
  const std::string* text = query.get(name);
  // The fallback is returned as given, without normalizing, so callers must pass a canonical time
  // text.
  if (!text || text->empty()) return std::string(fallback);
  auto time = normalize_time_text(*text);
  if (!time) return fail_validate();
  return std::move(*time);
}

Result<ReportTimeRange> read_time_range(const QueryParams& query) {
  auto start = read_time_param_or_default(query, "startTime", "1970-01-01T00:00:00.000Z");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_time_param_or_default(query, "endTime", format_now_iso());
  if (!end) return std::unexpected(std::move(end.error()));
  return ReportTimeRange{std::move(*start), std::move(*end)};
}

Result<std::vector<std::int64_t>> read_status_param(std::string_view word) {
  if (word == "received") return std::vector<std::int64_t>{5};
  if (word == "preorder") return std::vector<std::int64_t>{2};
  if (word == "processing") return std::vector<std::int64_t>{4};
  if (word == "completed") return std::vector<std::int64_t>{5, 7};
  return fail_validate();
}

std::vector<std::int64_t> read_status_integers(const Json& elements) {
  std::vector<std::int64_t> statuses;
  if (!elements.is_array()) return statuses;
  for (const Json& element : elements) {
    // Tested before is_number_integer, which is also true for unsigned values and would let a
    // large one through without saturating.
    if (element.is_number_unsigned()) {
      const auto value = element.get<std::uint64_t>();
      statuses.push_back(value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                             ? std::numeric_limits<std::int64_t>::max()
                             : static_cast<std::int64_t>(value));
    } else if (element.is_number_integer()) {
      statuses.push_back(element.get<std::int64_t>());
    } else if (element.is_number_float()) {
      // As an example, [5, "7", 4.9, true] gives 5, 7 and 4; the boolean matches no branch.
      statuses.push_back(saturating_trunc_to_i64(element.get<double>()));
    } else if (element.is_string()) {
      if (auto value = parse_signed_integer_text(element.get_ref<const std::string&>())) statuses.push_back(*value);
    }
  }
  return statuses;
}

std::vector<std::int64_t> read_status_list(const Json& elements) {
  std::vector<std::int64_t> statuses = read_status_integers(elements);
  // Only the first element counts: [57, 2] becomes [5, 7] and loses the 2, while [2, 57] stays as
  // it is. The test runs on the read integers, so the text "57" works as well.
  if (!statuses.empty() && statuses.front() == 57) return {5, 7};
  return statuses;
}

Result<std::string> read_sort_type(const QueryParams& query) {
  const std::string* text = query.get("sortType");
  if (!text || text->empty()) return std::string("DESC");
  if (*text == "ASC" || *text == "DESC") return *text;
  return fail_validate();
}

Result<std::string> read_sort_by(const QueryParams& query, std::span<const std::string_view> allowed,
                                 std::string_view fallback) {
  const std::string* text = query.get("sortBy");
  if (!text || text->empty()) return std::string(fallback);
  // The result ends up as a quoted alias in ORDER BY, so a word outside the list must fail here.
  // The fallback itself is not checked against the list.
  if (std::ranges::find(allowed, std::string_view(*text)) == allowed.end()) return fail_validate();
  return *text;
}

Result<ActorReportHead> read_actor_report_head(std::string actor, const QueryParams& query, std::int64_t status_head,
                                               std::span<const std::string_view> actors,
                                               ActorSortWords (*sort_words)(std::string_view)) {
  ActorReportHead head;
  head.filter = read_filter_param(query, Json{{"contactId", nullptr}, {"employeeId", nullptr}, {"timeType", "time"},
                                              {"arrayStatus", Json::array({status_head})}});
  auto page = read_page_param(query);
  if (!page) return std::unexpected(std::move(page.error()));
  head.page = *page;
  auto sort_type = read_sort_type(query);
  if (!sort_type) return std::unexpected(std::move(sort_type.error()));
  head.sort_type = std::move(*sort_type);
  // Checked before sort_words is called, so that function only ever sees an actor from the list.
  if (std::ranges::find(actors, std::string_view(actor)) == actors.end()) return fail_validate();
  head.actor = std::move(actor);
  // The binding holds its own copy of the word list, which keeps the span given to read_sort_by
  // valid during the call.
  const auto [words, fallback] = sort_words(head.actor);
  auto sort_by = read_sort_by(query, words, fallback);
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  head.sort_by = std::move(*sort_by);
  return head;
}

Result<double> read_client_gmt_offset(const QueryParams& query, double fallback) {
  const std::string* text = query.get("clientGMTOffset");
  if (!text || text->empty()) return fallback;
  auto hours = parse_decimal_number(*text);
  // NaN compares false with the bound, so isfinite has to catch it. Exactly 24 or -24 passes, 24.5
  // fails.
  if (!hours || !std::isfinite(*hours) || std::fabs(*hours) > kMostOffsetHours) return fail_validate();
  return *hours;
}

// For example -7 gives 420 and 5.5 gives -330. The SQL expression and the bucket clock both take
// their minutes from here, so they agree on the rounding.
std::int64_t local_offset_minutes(double client_gmt_offset) { return round_to_i64(-60 * client_gmt_offset); }

// ---- buckets ----

std::string choose_chart_interval(std::string_view start, std::string_view end,
                                  std::optional<std::string_view> requested) {
  // An end before the start gives a negative span, which falls into the "hour" case.
  const std::int64_t span = parse_rfc3339_millis(end).value_or(0) - parse_rfc3339_millis(start).value_or(0);
  using Allowed = std::vector<std::string_view>;
  // A requested word the span does not allow is no error: "month" over three days gives "day".
  auto pick = [&](const Allowed& allowed, std::string_view fallback) {
    if (requested && std::ranges::find(allowed, *requested) != allowed.end()) return std::string(*requested);
    return std::string(fallback);
  };
  if (span < 86'400'000) return pick(Allowed{"hour"}, "hour");
  // The bound is one millisecond short of seven days, so a week from 00:00 to 23:59:59.999 of its
  // seventh day (604,799,999 ms) already allows "weekday".
  if (span < 604'799'999) return pick(Allowed{"hour", "day"}, "day");
  // This bound is exactly 31 days, so a 31-day month ending at 23:59:59.999 still defaults to
  // "day".
  if (span < 2'678'400'000) return pick(Allowed{"hour", "weekday", "day"}, "day");
  return pick(Allowed{"hour", "weekday", "monthday", "month"}, "month");
}

std::string bucket_sql_expr(std::string_view column, std::string_view interval, double client_gmt_offset) {
  // The explicit sign gives SQLite a modifier such as '+420 minutes', which shifts the stored UTC
  // time to local time before strftime cuts out the bucket.
  const std::string modifier = fmt::format("'{:+} minutes'", local_offset_minutes(client_gmt_offset));
  if (interval == "hour") return fmt::format("CAST(strftime('%H', {}, {}) AS INTEGER)", column, modifier);
  if (interval == "weekday") return fmt::format("CAST(strftime('%w', {}, {}) AS INTEGER)", column, modifier);
  if (interval == "monthday") return fmt::format("CAST(strftime('%d', {}, {}) AS INTEGER)", column, modifier);
  // Written as a full date so that days_of_date_text can read it back.
  if (interval == "month") return fmt::format("strftime('%Y-%m-01', {}, {})", column, modifier);
  return fmt::format("strftime('%Y-%m-%d', {}, {})", column, modifier);
}

// ---- sums, sort and page ----

std::string signed_sum(std::string_view column) { return fmt::format(R"(SUM(t."{}" * {}))", column, kOrderSignSql); }

std::string signed_order_totals() {
  // The remainder is taken per order inside the sum, so an order with a null in either amount adds
  // nothing to it. A sale of 200 and a return of 50 give a totalNetAmount of 150.
  return fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount", {} AS "totalMoneyPay", )"
                     R"(SUM((t."netAmount" - t."moneyPay") * {}) AS "totalMoneyRemain", {} AS "totalMoneyProfit")",
                     signed_sum("noQuantity"), signed_sum("netAmount"), signed_sum("moneyPay"), kOrderSignSql,
                     signed_sum("moneyProfit"));
}

std::string quoted_order_term(std::string_view alias, std::string_view sort_type) {
  // The null placement is spelled out because SQLite's own default is the reverse, nulls first
  // when ascending. Any word but "ASC" sorts descending.
  return sort_type == "ASC" ? fmt::format(R"("{}" ASC NULLS LAST)", alias)
                            : fmt::format(R"("{}" DESC NULLS FIRST)", alias);
}

std::string page_limit_clause(std::int64_t page) {
  return fmt::format(" LIMIT {} OFFSET {}", kReportPageSize, saturating_page_offset(page, kReportPageSize));
}

// ---- the per-bucket query ----

Result<ReportPage> query_time_bucket_sales(DbConn& conn, const WhereBuilder& where, std::string_view bucket_expr,
                                           std::string_view sort_by, std::string_view sort_type, std::int64_t page,
                                           std::string_view interval, double client_gmt_offset) {
  // Rendered once for both statements, and each binds where.params anew. bucket_expr stands ahead
  // of the conditions and must hold no placeholder, or the parameters would shift.
  const std::string conditions = render_where(where.clauses);
  const std::string rows_sql =
      fmt::format(R"(SELECT {} AS "timeNormal", COUNT(t."orderId") AS "totalOrder", {} FROM "SellOrders" t{})"
                  R"( GROUP BY "timeNormal" ORDER BY {}{})",
                  bucket_expr, signed_order_totals(), conditions, quoted_order_term(sort_by, sort_type),
                  page_limit_clause(page));
  auto rows = query_json_rows(conn, rows_sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Runs after the database has sorted, so a sort by timeNormal follows the raw bucket values, not
  // the instants.
  normalize_time_buckets(*rows, interval, client_gmt_offset);
  ReportPage result{std::move(*rows), std::nullopt};
  if (page != 0) return result;
  // Without GROUP BY this gives one row even when no order matches, with counts of 0 and null
  // sums. totalGroupBy counts the buckets across all pages, leaving out a null bucket.
  const std::string total_sql =
      fmt::format(R"(SELECT {} AS "totalProduct", {}, COUNT(DISTINCT {}) AS "totalGroupBy", )"
                  R"(COUNT(t."orderId") AS "totalOrder" FROM "SellOrders" t{})",
                  signed_sum("noProduct"), signed_order_totals(), bucket_expr, conditions);
  auto total = query_json_first_row(conn, total_sql, where.params);
  if (!total) return std::unexpected(std::move(total.error()));
  result.total = std::move(*total);
  return result;
}

void normalize_time_buckets(std::vector<Json>& rows, std::string_view interval, double client_gmt_offset) {
  const BucketClock clock{get_now_millis(), local_offset_minutes(client_gmt_offset), client_gmt_offset};
  for (Json& row : rows) {
    auto it = row.find("timeNormal");
    // Copied before the assignment below replaces it. A row without the key is treated as null and
    // gains the key.
    const Json value = it == row.end() ? Json() : *it;
    row["timeNormal"] = instant_or_null(clock.place(interval, value));
  }
}

}  // namespace mirel
