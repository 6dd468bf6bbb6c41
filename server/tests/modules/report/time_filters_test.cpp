// The shared report readers and chart buckets: the time range, status words
// and lists, sort and offset readers, the bucket word of a span and its SQL,
// the rewrite of bucket values per kind at offsets -7, 0 and 5.5, and the
// record lookups' value readers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/report/record_lookups.hpp"
#include "modules/report/time_filters.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;

namespace {

// Fills both views of a query, `first` by name and `all` in the order given, so a reader under
// test finds a value through either one.
QueryParams params(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  QueryParams query;
  for (const auto& [name, value] : pairs) {
    query.first.emplace(name, value);
    query.all.emplace_back(name, value);
  }
  return query;
}

// The error is read only once the result is known to have failed; a failure with a code other than
// "validate" does not count as refused.
bool refused(const auto& result) { return !result && result.error().code() == "validate"; }

TEST(ReportTimeFilters, TimeRangeReadsStartThenEnd) {
  // An absent endTime reads as now, so the clock is pinned to keep the comparison with
  // format_now_iso() exact.
  set_test_clock(1'781'616'000'000);  // 2026-06-16T13:20:00.000Z
  auto whole = read_time_range(params({{"startTime", ""}}));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->start, "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(whole->end, format_now_iso());
  // The start lies after the end and is still accepted: the two are not checked against each
  // other. ISO text without milliseconds gains ".000", and a string of digits is taken as epoch
  // milliseconds.
  auto given = read_time_range(params({{"startTime", "2026-12-01T00:00:00Z"}, {"endTime", "1781616000000"}}));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->start, "2026-12-01T00:00:00.000Z");
  EXPECT_EQ(given->end, "2026-06-16T13:20:00.000Z");
  EXPECT_TRUE(refused(read_time_range(params({{"startTime", "later"}, {"endTime", "x"}}))));
  EXPECT_TRUE(refused(read_time_range(params({{"endTime", "x"}}))));
  set_test_clock(std::nullopt);
}

TEST(ReportTimeFilters, StatusWordsAndLists) {
  const std::vector<std::pair<const char*, std::vector<std::int64_t>>> words = {
      {"received", {5}}, {"preorder", {2}}, {"processing", {4}}, {"completed", {5, 7}}};
  for (const auto& [word, statuses] : words) EXPECT_EQ(read_status_param(word).value(), statuses) << word;
  // Words match by exact case, and an empty word is refused rather than given a default.
  for (const char* word : {"Completed", "done", ""}) EXPECT_TRUE(refused(read_status_param(word))) << word;

  // A leading 57 stands for 5 and 7 and drops whatever follows it; in any other place it stays a
  // plain 57. Numeric strings count, with a sign but not with a leading space, and fractions are
  // cut toward zero (7.9 gives 7, -2.9 gives -2). Numbers too large stop at INT64_MAX. Other
  // elements are skipped, and a value that is no array gives an empty list.
  const std::vector<std::pair<const char*, std::vector<std::int64_t>>> lists = {
      {"[57]", {5, 7}},
      {"[57, 2]", {5, 7}},
      {"[2, 57]", {2, 57}},
      {R"(["5", 7.9, "x", null])", {5, 7}},
      {R"(["+3", "-1", " 4", true, [1], {"a": 1}, -2.9])", {3, -1, -2}},
      {"[18446744073709551615, 1e300]", {INT64_MAX, INT64_MAX}},
      {"[]", {}},
      {R"({"a": 57})", {}},
  };
  for (const auto& [text, statuses] : lists) EXPECT_EQ(read_status_list(Json::parse(text)), statuses) << text;
}

TEST(ReportTimeFilters, SortAndOffsetReaders) {
  // Absent and empty both mean DESC, while a lower-case "asc" is refused rather than corrected.
  EXPECT_EQ(read_sort_type(params({})).value(), "DESC");
  EXPECT_EQ(read_sort_type(params({{"sortType", ""}})).value(), "DESC");
  EXPECT_EQ(read_sort_type(params({{"sortType", "ASC"}})).value(), "ASC");
  EXPECT_TRUE(refused(read_sort_type(params({{"sortType", "asc"}}))));

  const std::vector<std::string_view> allowed = {"totalQuantity", "time"};
  EXPECT_EQ(read_sort_by(params({}), allowed, "time").value(), "time");
  EXPECT_EQ(read_sort_by(params({{"sortBy", "totalQuantity"}}), allowed, "time").value(), "totalQuantity");
  EXPECT_TRUE(refused(read_sort_by(params({{"sortBy", "totalquantity"}}), allowed, "time")));

  // Empty text takes the default of -7, and 24 is still accepted where 24.5 is not. The whole text
  // must be a finite number, so a leading space, "NaN" and "inf" are refused, though an exponent
  // is fine.
  const std::vector<std::pair<const char*, std::optional<double>>> offsets = {
      {"", -7.0}, {"0", 0.0}, {"5.5", 5.5}, {"-7", -7.0}, {"-1e1", -10.0}, {"24", 24.0},
      {"abc", std::nullopt}, {" -7", std::nullopt}, {"NaN", std::nullopt}, {"inf", std::nullopt}, {"24.5", std::nullopt}};
  for (const auto& [text, hours] : offsets) {
    auto read = read_client_gmt_offset(params({{"clientGMTOffset", text}}));
    if (hours)
      EXPECT_EQ(read.value(), *hours) << text;
    else
      EXPECT_TRUE(refused(read)) << text;
  }
  // The second argument replaces the -7 default when the parameter is absent.
  EXPECT_EQ(read_client_gmt_offset(params({}), 0.0).value(), 0.0);
}

TEST(ReportTimeFilters, SpanChoosesTheBucketWord) {
  struct Case {
    const char* end;
    std::optional<std::string_view> asked;
    const char* word;
  };
  const char* start = "2026-12-01T00:00:00.000Z";
  // The span decides first, then the word asked for. Under one day the answer is "hour" whatever
  // was asked, as it is for a reversed or unreadable range. From one day "day" is the fallback,
  // and "weekday" is granted from 604,799,999 ms, which is seven whole days ending at
  // 23:59:59.999. From 31 days (2,678,400,000 ms) the fallback is "month", which replaces even
  // "day", while "monthday" and "hour" are kept.
  const std::vector<Case> cases = {
      {"2026-12-01T23:59:59.999Z", "day", "hour"},          // 86,399,999 ms
      {"2026-12-02T00:00:00.000Z", std::nullopt, "day"},    // exactly one day
      {"2026-12-02T00:00:00.000Z", "weekday", "day"},
      {"2026-12-07T23:59:59.998Z", "weekday", "day"},       // 604,799,998 ms
      {"2026-12-07T23:59:59.999Z", "weekday", "weekday"},   // 604,799,999 ms
      {"2026-12-31T23:59:59.999Z", "month", "day"},         // 2,678,399,999 ms
      {"2026-12-31T23:59:59.999Z", "monthday", "day"},
      {"2027-01-01T00:00:00.000Z", std::nullopt, "month"},  // 31 days
      {"2027-01-01T00:00:00.000Z", "day", "month"},
      {"2027-01-01T00:00:00.000Z", "monthday", "monthday"},
      {"2027-01-01T00:00:00.000Z", "hour", "hour"},
      {"2026-11-01T00:00:00.000Z", "day", "hour"},          // the end before the start
      {"not a time", std::nullopt, "hour"},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_chart_interval(start, c.end, c.asked), c.word) << c.end;
}

TEST(ReportTimeFilters, BucketExpressionsCarryTheLocalOffset) {
  // Offsets are UTC minus local time, so the sign flips in the SQL: -7 gives +420 minutes and 5.5
  // gives -330. Hour, weekday and monthday are cast to integers, while month and date stay text.
  EXPECT_EQ(bucket_sql_expr(R"(t."time")", "hour", -7), R"(CAST(strftime('%H', t."time", '+420 minutes') AS INTEGER))");
  EXPECT_EQ(bucket_sql_expr("c", "weekday", 5.5), "CAST(strftime('%w', c, '-330 minutes') AS INTEGER)");
  EXPECT_EQ(bucket_sql_expr("c", "monthday", 0), "CAST(strftime('%d', c, '+0 minutes') AS INTEGER)");
  EXPECT_EQ(bucket_sql_expr("c", "month", -7), "strftime('%Y-%m-01', c, '+420 minutes')");
  EXPECT_EQ(bucket_sql_expr("c", "date", -7), "strftime('%Y-%m-%d', c, '+420 minutes')");
  // Pages count from 0 with 20 rows each, so page 2 skips 40; a negative page reads as the first.
  EXPECT_EQ(page_limit_clause(0), " LIMIT 20 OFFSET 0");
  EXPECT_EQ(page_limit_clause(-1), " LIMIT 20 OFFSET 0");
  EXPECT_EQ(page_limit_clause(2), " LIMIT 20 OFFSET 40");
  // SQLite sorts nulls as the smallest value by default; the explicit NULLS clauses make them the
  // largest in both directions.
  EXPECT_EQ(quoted_order_term("totalNetAmount", "DESC"), R"("totalNetAmount" DESC NULLS FIRST)");
  EXPECT_EQ(quoted_order_term("time", "ASC"), R"("time" ASC NULLS LAST)");
}

TEST(ReportTimeFilters, BucketValuesBecomeInstantsPerKind) {
  set_test_clock(1'797'415'200'000);  // 2026-12-16T10:00:00.000Z: Wednesday 16 December at each offset below
  struct Case {
    const char* interval;
    double offset;
    Json value;
    Json instant;
  };
  // An instant is the local time plus the offset: hour 9 at -7 is 02:00Z, and hour 3 falls on the
  // day before in UTC. Weekdays belong to the clock's week, which starts on Sunday 13 December, so
  // 6 lies ahead of the clock. Monthdays land in January of the clock's year at 0 and 5.5 but in
  // the December before it at -7, and day 0 at offset 0 is 31 December. Text that is no full, real
  // date becomes null.
  const std::vector<Case> cases = {
      {"hour", -7, 9, "2026-12-16T02:00:00.000Z"},
      {"hour", -7, 3, "2026-12-15T20:00:00.000Z"},
      {"hour", 0, "23", "2026-12-16T23:00:00.000Z"},
      {"hour", 5.5, 9, "2026-12-16T14:30:00.000Z"},
      {"weekday", -7, 0, "2026-12-12T17:00:00.000Z"},
      {"weekday", -7, 3, "2026-12-15T17:00:00.000Z"},
      {"weekday", 0, 6, "2026-12-19T00:00:00.000Z"},
      {"weekday", 5.5, 0, "2026-12-13T05:30:00.000Z"},
      {"monthday", -7, 15, "2025-12-14T17:00:00.000Z"},
      {"monthday", 0, 15, "2026-01-15T00:00:00.000Z"},
      {"monthday", 0, 0, "2025-12-31T00:00:00.000Z"},
      {"monthday", 5.5, 31, "2026-01-31T05:30:00.000Z"},
      {"day", -7, "2026-12-05", "2026-12-04T17:00:00.000Z"},
      {"day", 0, "2026-12-05", "2026-12-05T00:00:00.000Z"},
      {"day", 5.5, "2026-12-05", "2026-12-05T05:30:00.000Z"},
      {"month", -7, "2026-12-01", "2026-11-30T17:00:00.000Z"},
      {"month", -7, "2026-12", nullptr},
      {"day", -7, "2026-02-30", nullptr},
      {"day", -7, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<Json> rows = {Json{{"timeNormal", c.value}, {"totalOrder", 1}}};
    normalize_time_buckets(rows, c.interval, c.offset);
    EXPECT_EQ(rows[0], (Json{{"timeNormal", c.instant}, {"totalOrder", 1}})) << c.interval << " " << c.offset << " "
                                                                             << c.value.dump();
  }
  // A row without timeNormal gains one, read as hour 0 of the clock's day.
  std::vector<Json> bare = {Json{{"n", 1}}};
  normalize_time_buckets(bare, "hour", 0);
  EXPECT_EQ(bare[0], (Json{{"n", 1}, {"timeNormal", "2026-12-16T00:00:00.000Z"}}));
  set_test_clock(std::nullopt);
}

TEST(ReportRecordLookups, ValueReaders) {
  const Json row = Json::parse(R"({"a": "  12.50", "b": "12", "c": "abc", "d": true, "e": 1e16, "f": null, "g": [1]})");
  // Leading spaces are allowed here, true counts as 1, and text that is no number, null, arrays
  // and missing keys give 0.
  const std::vector<std::pair<const char*, Json>> numbers = {
      {"a", 12.5}, {"b", 12}, {"c", 0}, {"d", 1}, {"e", 1e16}, {"f", 0}, {"g", 0}, {"missing", 0}};
  for (const auto& [key, number] : numbers) {
    EXPECT_EQ(numeric_field_value(row, key), number) << key;
    // JSON equality holds between 12 and 12.0, so the number's kind is checked apart; it decides
    // how the value is printed.
    EXPECT_EQ(numeric_field_value(row, key).is_number_integer(), number.is_number_integer()) << key;
  }
  const Json filter = Json::parse(R"({"n": 0, "f": 1.5, "s": "12", "e": "", "b": false, "z": null, "l": ["1"]})");
  // The number 0 is a usable filter value and becomes "0", while an empty string, false, null, an
  // array or a missing key counts as no filter.
  const std::vector<std::pair<const char*, std::optional<std::string>>> texts = {
      {"n", "0"}, {"f", "1.5"}, {"s", "12"}, {"e", std::nullopt}, {"b", std::nullopt},
      {"z", std::nullopt}, {"l", std::nullopt}, {"missing", std::nullopt}};
  for (const auto& [key, text] : texts) EXPECT_EQ(filter_text_value(filter, key), text) << key;
  EXPECT_EQ(filter_text_value(Json::array({"s"}), "s"), std::nullopt);

  const std::vector<Json> records = {Json{{"userId", "12"}, {"v", 1}}, Json{{"userId", "a"}, {"v", 2}},
                                     Json{{"userId", "a"}, {"v", 3}}};
  // The result has one entry per id, in the order of the ids. The number 12 does not match the
  // text "12", the later of two records with the same id wins (v is 3 for "a"), and a null or
  // unknown id leaves a null in its place.
  EXPECT_EQ(rows_in_id_order(records, "userId", {12, "a", nullptr, "12", "zz"}),
            Json::parse(R"([null, {"userId": "a", "v": 3}, null, {"userId": "12", "v": 1}, null])"));
  EXPECT_EQ(rows_in_id_order({}, "userId", {nullptr, nullptr}), Json::parse("[null, null]"));
}

}  // namespace
